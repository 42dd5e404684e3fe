#pragma once
// When the user last touched keyboard or mouse: an application-wide event filter notes the tick
// of every input event, on the render centre's clock (so tests set the time by hand).
// IsUserIdle(n) is true when at least n whole seconds passed since then. Interface thread only.
#include <QObject>
#include <cstdint>

namespace Client {

class InputActivity : public QObject {
public:
    // Installs the filter on the application (once per process).
    static void Install();
    // Notes input now.
    static void Touch();
    static std::uint32_t LastInputTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

bool IsUserIdle(unsigned seconds);

}  // namespace Client

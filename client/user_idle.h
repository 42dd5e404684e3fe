#pragma once
// When the user last touched keyboard or mouse: an application-wide event filter notes the tick
// of every input event, on the render centre's clock (so tests set the time by hand).
// IsUserIdle(n) is true when at least n whole seconds passed since then. Whoever waits for the
// user's return asks to be called at the next input instead of polling; a call whose receiver
// is gone is dropped. Interface thread only.
#include <QObject>
#include <cstdint>
#include <functional>

namespace Client {

class InputActivity : public QObject {
public:
    // Installs the filter on the application (once per process).
    static void Install();
    // Notes input now and makes the calls waiting for it.
    static void Touch();
    // Calls `call` once, at the next input, while `receiver` lives.
    static void OnNextInput(QObject* receiver, std::function<void()> call);
    static std::uint32_t LastInputTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

bool IsUserIdle(unsigned seconds);

}  // namespace Client

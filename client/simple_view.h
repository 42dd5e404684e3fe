#pragma once
// The observer part of a window that is not a component view (the main frame): the re-posting
// rule of EventObserverWindow with weak references to the model and the controller. The class
// that derives from it supplies the window its copies are queued to.
#include <memory>

#include "host/event_observer_window.h"

namespace Logic {
class Controller;
}

namespace Client {

class Model;

class SimpleView : public EventObserverWindow<SimpleView> {
public:
    virtual QObject* PostTarget() = 0;

protected:
    std::weak_ptr<Model> model_;
    std::weak_ptr<Logic::Controller> controller_;
};

}  // namespace Client

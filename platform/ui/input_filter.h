// The input filter: input made during a wait that only paints is kept and
// handed in, in order, once the wait is over; the rest goes on to the route
// the run time hands it when it makes the filter (popups' modality, clicks
// told before the controls act on them). It knows nothing of panels or
// controls.
#pragma once

#include <QEvent>
#include <QObject>
#include <memory>

namespace plat::ui::detail {

// Where input outside a wait goes (a press, a key, a close sent to the
// widget `target`): true when it is taken there and goes no further.
using InputRoute = bool (*)(QObject* target, QEvent* event);

// The filter for the application object.
std::unique_ptr<QObject> make_input_filter(InputRoute route);
// Hands in the input a wait kept, from the event loop, once nothing holds
// it back any more: for the end of a wait, and for a popup that went.
void post_release();

}  // namespace plat::ui::detail

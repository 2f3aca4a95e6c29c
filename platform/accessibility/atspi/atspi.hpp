// The accessibility tree on the desktop's assistive bus (AT-SPI), spoken
// directly over libdbus: no toolkit bridge and no second main loop.
//
// The bridge owns a connection of its own to the accessibility bus and one
// thread that serves it. The UI thread only hands over the last update,
// which the thread turns into an immutable snapshot; every answer comes
// from the snapshot at hand. Requests from clients go back through the
// adapter's handlers, called on the bridge's thread.
//
// Events. Each new tree is compared with the one it replaces, and what
// changed goes out as the signals clients listen for: focus moves (Focus,
// and state-changed "focused" on both ends), names (property-change
// "accessible-name"), a field's text (text-changed insert/delete), nodes
// added or cut (children-changed at their parent), toggles (state-changed
// "checked"). A status or an alert is a live region: it serves its name as
// text, carries the "live"/"container-live" attributes, and a new name is
// told as its whole old text deleted and the new one inserted.
//
// Windows. Secondary windows publish their trees beside the main one: each
// window's root is a child of the application object, in opening order,
// and a window that opens or closes while a client listens is told as
// children-changed on the application.
//
// Activation. The bridge learns of a client by its first method call (from
// any peer but the registry, which only sets our application id), or by
// the event listener the client registers with the registry: screen
// readers listen before they ask anything. On
// activation the bridge calls the activation handler and then waits up to
// one second for the first tree before it answers, so that the client's
// first walk already sees it. Every peer that called us is watched on the
// bus (NameOwnerChanged); when the last of them has left, the bridge calls
// the deactivation handler and no tree is built until a client comes again.
// This follows the clients that actually read the tree, which a bus-wide
// "screen reader enabled" flag would not (tests, magnifiers, scripts).
//
// Registration: once connected, the application object is embedded in the
// desktop through the registry's Socket.Embed; the desktop it answers is
// the application's parent.
#pragma once

#include <memory>
#include <string>

#include "platform/accessibility/accessibility.hpp"

namespace platform::accessibility::atspi {

// The bridge for an application called `application` (its window title), or
// the null adapter when no session bus is named in the environment. The
// buses are reached from the bridge's thread, never the caller's: one that
// cannot be reached yet is tried again, with waits that double up to 30 s,
// until it answers (one notice line on stderr at the first failure), so a
// window started before its desktop's bus, or while the bus is too busy to
// answer, is served once it does.
std::shared_ptr<Adapter> create(const std::string& application);

}  // namespace platform::accessibility::atspi

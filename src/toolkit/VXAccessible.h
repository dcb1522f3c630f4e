// The accessible objects of a host of windowless controls. The host answers WM_GETOBJECT (OBJID_CLIENT)
// with its client object: one child per accessible control (child id = place in the host's list + 1,
// VXControlsWnd::GetAccessibleControls), each also reachable as an object of its own whose children
// are the control's rows. Names, roles, states, values, locations and the default action come from the
// controls' accessibility virtuals (VXControlWnd).
//
// The objects never keep a host or a control alive: once either is deleted its object answers
// E_FAIL (or CO_E_OBJNOTCONNECTED) to everything.
// Thread: the host's thread (clients in other processes reach it through COM's marshalling).
#pragma once

#include <windows.h>
#include <unknwn.h>

class VXControlsWnd;

// The client object of |host| with one reference for the caller; null when out of memory.
IUnknown* VXCreateHostAccessible(VXControlsWnd* host);
// Tells an object made above that its host is gone.
void VXAccessibleHostGone(IUnknown* object);
// The object of one control of |host| alone, with one reference for the caller: what a control's own
// real child window (an edit field) answers for its client area. Null when out of memory.
class VXControlWnd;
IUnknown* VXCreateControlAccessible(VXControlsWnd* host, VXControlWnd* control);

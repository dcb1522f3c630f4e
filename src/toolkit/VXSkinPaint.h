// How the controls reach the tools module's drawing and dialog services, and the few drawing steps
// they share. Every function works without the services: controls then draw with the system's look
// (so a popup stays usable when the drawing service is missing), which the functions name.
// Thread: the user-interface thread that paints.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "foundation/win/VXSupportInterfaces.h"

// The drawing and dialog services the controls use: those set with VXToolkitSetDrawingServices, else
// the loaded tools module's. Null when neither offers one.
IVXDrawing* VXToolkitDrawing();
IVXDialogs* VXToolkitDialogs();
// Points the controls at other services (tests, a host with its own module); null goes back to the
// loaded tools module's.
void VXToolkitSetDrawingServices(IVXDrawing* drawing, IVXDialogs* dialogs);

// Draws the skin element |name| for |state| (VXElementState plus kVXStateChecked/kVXStateMixed).
// False when nothing could draw it (no drawing service, unknown name); the caller then draws its own
// fallback.
bool VXDrawSkinElement(HDC dc, const RECT& rect, const wchar_t* name, int state, int dpi);
// The skin image |name| ("Checked", "GrayedCheck", "Unchecked") fully opaque; false when not drawn.
bool VXDrawSkinImage(HDC dc, const RECT& rect, const wchar_t* name, int dpi);
// Colour |color| of the element |name|, or |fallback| when the skin defines none.
COLORREF VXSkinColor(const wchar_t* name, const wchar_t* color, COLORREF fallback);
// Whether the skin defines the colour at all.
bool VXSkinHasColor(const wchar_t* name, const wchar_t* color);
// The size the element asks for in pixels; |fallback| (pixels) for a dimension the skin leaves open.
SIZE VXSkinElementSize(const wchar_t* name, int dpi, SIZE fallback);
// The interface font at |dpi| with VXFontFlags. Belongs to the drawing service (or to this file for
// the fallback font): never delete it.
HFONT VXSkinFont(int dpi, int flags);

// Formatted text ("<b>" .. "</b>", line breaks, tabs; see IVXDrawing::DrawFormattedText). Returns the
// height used. Without the drawing service the markup is removed and the text drawn with DrawTextW.
int VXDrawFormattedText(HDC dc, const RECT& rect, const VXString& text, int fontFlags, COLORREF color,
                        int layoutFlags, int dpi);
SIZE VXMeasureFormattedText(const VXString& text, int fontFlags, int width, int layoutFlags, int dpi);

// Plain text in the skin's font: one line unless |wrap|, "&" marks no mnemonic (callers double it:
// the text is drawn with the system's prefix rule). Returns the height used.
int VXDrawPlainText(HDC dc, const RECT& rect, const VXString& text, int fontFlags, COLORREF color, UINT format,
                    int dpi);
SIZE VXMeasurePlainText(const VXString& text, int fontFlags, int width, UINT format, int dpi);

#pragma once

// Where the stand-in platform layer records the capture state that the shell asked for, so that
// tests can check it: a dynamic property of the QWindow (bool) and, on X11, a property of the
// native window (CARDINAL, format 32, 1 excluded / 0 not excluded).

namespace solvenna::platform {

inline constexpr char kCaptureExcludedProperty[] = "solvennaCaptureExcluded";
inline constexpr char kCaptureExcludedAtom[] = "_SOLVENNA_CAPTURE_EXCLUDED";

}  // namespace solvenna::platform

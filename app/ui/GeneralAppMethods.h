#pragma once

class QWidget;

// Device pixels per point, for code that picks between the 1x and 2x artwork.
namespace GeneralAppMethods {

// The primary screen's factor; 1.0 when there is no screen.
float ScalingFactor();
// The factor of the screen the window is on; the primary screen's when the window answers
// something outside 1.0 to 5.0. The window must not be null.
float ScalingFactor(const QWidget *window);

// The window rule on its own: `windowAnswer` when it lies in 1.0 to 5.0, else `displayFactor`.
float ChooseWindowFactor(double windowAnswer, float displayFactor);

} // namespace GeneralAppMethods

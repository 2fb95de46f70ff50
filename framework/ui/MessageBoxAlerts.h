#pragma once

#include "framework/Alerts.h"

// Alerts shown as message boxes: modal to the given window, or to the application without one.
class MessageBoxAlerts : public Alerts
{
public:
    AlertButton Show(const AlertRequest &request) override;
};

#pragma once

#include <QImage>
#include <QString>

// The values of a whole site that the Site Settings tab edits.
struct SiteValues
{
    QString footerCode;
    QString headCode;
    bool convertHTML = false;
    // Null when the site has none.
    QImage favicon;
};

/*
 * Turns a numeric socket error into a text for the user with a single switch, where plain numbers
 * stand beside constants owned by SSLSocket.
 */
#include "ftp/mServer.h"

#include "ftp/SSLSocket.h"

namespace mServer {

QString ReturnSocketError(int code)
{
    switch (code) {
    case 22:
        return kError22CouldNotConnectToServerCheckServerAddressAndTryAgain();
    case 100:
        return kCouldNotInitializeDriversMakeSureOpenTransportIsInstalledAndUpToDate();
    case 101:
        return kErrorOpeningConnection();
    case 102:
        return kConnectionDropped();
    case 103:
        return kDomainForAddressNotFoundMakeSureYourServerAddressIsCorrectAndThatYouAreConnectedToTheIntenet();
    case 105:
        return kAddressInUse();
    case 107:
        return kInvalidPortSpecifiedMakeSureYouHaveThePrivilagesToBindIt();
    case 301:
        return kTheUrlHasBeenMovedPermanentlyToANewLocation();
    case 302:
        return kTheUrlHasBeenMovedTemporarilyToANewLocation();
    case 403:
        return kYouDoNotHaveAuthorizationToAccessThisUrl();
    case 404:
        return kTheRequestedUrlCouldNotBeFound();
    case 500:
        return kInternalServerErrorTheServerEncounteredAnUnexpectedConditionWhichPreventedItFromFulfillingTheRequest();
    case 10002:
        return kExcludedByFilter();
    // These two values come from SSLSocket; if either were given a number already listed here, the
    // duplicate case would not compile.
    case SSLSocket::kTLSHandshakeFailed:
        return kTLSHandshakeFailed();
    case SSLSocket::kCertificateNotTrusted:
        return kCertificateNotTrusted();
    default:
        // An unlisted code still gives the user something to report: 104, which falls between two
        // listed cases, comes back as "104".
        return QString::number(code);
    }
}

} // namespace mServer

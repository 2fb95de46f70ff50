/*
 * Defines the texts that ReturnSocketError picks from, one PAGELARK_TEXT entry for each, all under
 * the "mServer" group. The switch in mServer.cpp calls each entry's name as a function without
 * arguments, so renaming an entry means changing its case there too. Name and wording are separate
 * arguments: one name ends in "TheIntenet" while its text reads "the Internet". A new code needs
 * an entry here and a case in the switch; until then the user sees its number.
 */
#pragma once

#include "framework/Localized.h"

#include <QString>

// Texts for socket error codes, shown to the user.
namespace mServer {

// The 22 is written out in the text and does not follow the case label, so the two must be changed
// together. Longer texts are adjacent literals that the compiler joins, so the space before a
// closing quote keeps words apart: "connected " and "to the Internet." become "connected to the
// Internet."
PAGELARK_TEXT("mServer", kError22CouldNotConnectToServerCheckServerAddressAndTryAgain,
              "Error 22: Could not connect to server. Check server address and try again.")
PAGELARK_TEXT("mServer", kCouldNotInitializeDriversMakeSureOpenTransportIsInstalledAndUpToDate,
              "Could not initialize drivers. Make sure Open Transport is installed and up to date.")
PAGELARK_TEXT("mServer", kErrorOpeningConnection, "Error opening connection.")
PAGELARK_TEXT("mServer", kConnectionDropped, "Connection dropped.")
PAGELARK_TEXT("mServer", kDomainForAddressNotFoundMakeSureYourServerAddressIsCorrectAndThatYouAreConnectedToTheIntenet,
              "Domain for address not found. Make sure your server address is correct and that you are connected "
              "to the Internet.")
PAGELARK_TEXT("mServer", kAddressInUse, "Address in use.")
PAGELARK_TEXT("mServer", kInvalidPortSpecifiedMakeSureYouHaveThePrivilagesToBindIt,
              "Invalid port specified. Make sure you have the privilages to bind it.")
PAGELARK_TEXT("mServer", kTheUrlHasBeenMovedPermanentlyToANewLocation,
              "The url has been moved permanently to a new location.")
PAGELARK_TEXT("mServer", kTheUrlHasBeenMovedTemporarilyToANewLocation,
              "The url has been moved temporarily to a new location.")
PAGELARK_TEXT("mServer", kYouDoNotHaveAuthorizationToAccessThisUrl, "You do not have authorization to access this URL.")
PAGELARK_TEXT("mServer", kTheRequestedUrlCouldNotBeFound, "The requested URL could not be found.")
PAGELARK_TEXT("mServer",
              kInternalServerErrorTheServerEncounteredAnUnexpectedConditionWhichPreventedItFromFulfillingTheRequest,
              "Internal server error. The server encountered an unexpected condition which prevented it from "
              "fulfilling the request.")
PAGELARK_TEXT("mServer", kExcludedByFilter, "Excluded by filter")
// Our own texts for the secure connection.
PAGELARK_TEXT("mServer", kTLSHandshakeFailed, "Could not set up a secure connection with the server.")
PAGELARK_TEXT("mServer", kCertificateNotTrusted,
              "The server's certificate could not be verified. Check the server address, or trust the "
              "certificate's fingerprint if you know it is the server's.")

// The user text for a socket error code; the code itself as decimal text when it has none.
QString ReturnSocketError(int code);

} // namespace mServer

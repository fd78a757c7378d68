#pragma once

#include "common/api_failure.h"

#include <QString>

// The failures the client itself raises, with their codes and the Arabic sentences the
// pharmacist sees.
namespace selvaro::api {

ApiFailure connectionLostFailure();       // transport error or time-out
ApiFailure unreadableReplyFailure();      // the body is not a JSON object
ApiFailure sessionChangedFailure();
ApiFailure signInFirstFailure();
ApiFailure signInRefusedFailure();
ApiFailure sessionEndedFailure();
ApiFailure resetRefusedFailure();
ApiFailure liveConnectionFailure();       // the event stream could not be opened

// The message of an error reply that names none.
QString operationFailedMessage();
// The sentence a caught failure shows: an ApiFailure's message, else operationFailedMessage().
QString failureMessage(std::exception_ptr failure);

} // namespace selvaro::api

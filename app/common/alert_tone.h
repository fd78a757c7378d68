#pragma once

#include <QString>

// The host's two alert tones and the pharmacist's choice among them.
namespace selvaro {

enum class AlertTone { brand, message };
// The host's name of the tone: "brand" or "message".
QString alertToneName(AlertTone tone);

// A tone of its own, or `automatic`: the tone the workspace chose for the latest news.
enum class ToneChoice { automatic, brand, message };
// "auto", "brand" or "message".
QString toneChoiceName(ToneChoice choice);

} // namespace selvaro

#include "common/alert_tone.h"

#include "common/enum_texts.h"

namespace selvaro {

namespace {

constexpr EnumText<AlertTone> toneTexts[] = {
    {AlertTone::brand, u"brand"},
    {AlertTone::message, u"message"},
};

constexpr EnumText<ToneChoice> choiceTexts[] = {
    {ToneChoice::automatic, u"auto"},
    {ToneChoice::brand, u"brand"},
    {ToneChoice::message, u"message"},
};

} // namespace

QString alertToneName(AlertTone tone)
{
    return textFor<AlertTone>(toneTexts, tone);
}

QString toneChoiceName(ToneChoice choice)
{
    return textFor<ToneChoice>(choiceTexts, choice);
}

} // namespace selvaro

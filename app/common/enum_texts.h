#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// An enum that crosses to the back end, the host or a stored file keeps its texts in one
// table of these pairs; both directions are read from that table.
namespace selvaro {

template<typename E> struct EnumText {
    E value;
    QStringView text;
};

// The text of a value; empty for a value the table lacks.
template<typename E> QString textFor(std::span<const EnumText<E>> table, E value)
{
    for (const EnumText<E> &entry : table) {
        if (entry.value == value)
            return entry.text.toString();
    }
    return {};
}

// The value of a text exactly as the table spells it; none for any other text.
template<typename E> std::optional<E> valueFor(std::span<const EnumText<E>> table, QStringView text)
{
    for (const EnumText<E> &entry : table) {
        if (entry.text == text)
            return entry.value;
    }
    return std::nullopt;
}

} // namespace selvaro

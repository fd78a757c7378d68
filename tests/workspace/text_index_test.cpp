// The table behind the list rules' one-pass look-ups, past its first size and with texts that
// differ only in their last characters or their length.
#include "workspace/text_index.h"

#include <gtest/gtest.h>

#include <QStringList>

using selvaro::workspace::internal::TextIndex;

TEST(TextIndex, KeepsTheFirstPlaceOfEveryTextAcrossGrowth)
{
    TextIndex index(1);
    QStringList texts;
    for (int i = 0; i < 3000; ++i)
        texts.append(QStringLiteral("order-%1").arg(i));
    texts.append({QString(), QStringLiteral("a"), QStringLiteral("a "), QStringLiteral("طلب"),
                  QStringLiteral("order-1 "), QStringLiteral("order-12345678"),
                  QStringLiteral("order-12345679")});
    for (qsizetype i = 0; i < texts.size(); ++i)
        ASSERT_EQ(index.findOrInsert(texts.at(i), i), -1) << qPrintable(texts.at(i));
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(index.findOrInsert(texts.at(i), 99999), i) << qPrintable(texts.at(i));
    EXPECT_EQ(index.findOrInsert(QStringLiteral("order-3000"), 7), -1);
    EXPECT_EQ(index.findOrInsert(QStringLiteral("order-3000"), 8), 7);
}

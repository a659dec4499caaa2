// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpinValue.h"

#include <QtTest>

#include <cstdint>
#include <limits>
#include <string_view>

using namespace pagoro;

namespace {

// Tests how the text of a number field is read as a 32-bit number and how one step up or down
// changes such a number. ReadSpinValue takes the text and a minValue, which it returns when the
// text is no number; StepSpinValue takes a value and a direction of 1 or -1. Each test runs once
// for every row of its _data function, and the two limits here serve both tables.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();

} // namespace

class TestSpinValue : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void step_data();
    void step();
};

void TestSpinValue::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::int32_t>("minValue");
    QTest::addColumn<std::int32_t>("expected");

    // These rows use 0 as minValue, so an expected 0 means either a rejected text or a real zero.
    // The rows after them use 5 to tell the two apart.
    const auto row = [](const char* name, QByteArray text, std::int32_t expected) {
        QTest::newRow(name) << text << std::int32_t(0) << expected;
    };
    row("leading zeros", "007", 7);
    row("plus sign", "+4", 4);
    row("minus sign", "-3", -3);
    row("zero", "0", 0);
    row("minus zero", "-0", 0);
    row("empty", "", 0);
    row("only blanks", "   ", 0);
    row("leading blanks", "  12", 12);
    row("blank before the sign", " -12", -12);
    // Blanks are skipped only in front of the number; one behind it makes the whole text invalid.
    row("trailing blank", "12 ", 0);
    row("blank between sign and digits", "- 3", 0);
    row("blank between digits", "1 2", 0);
    row("leading tab", "\t5", 0);
    row("trailing tab", "5\t", 0);
    // The length is given because a plain literal would end at the NUL and the row would test
    // "12".
    row("trailing NUL", QByteArray("12\0", 3), 0);
    row("decimal comma", "2,5", 0);
    row("decimal point", "2.5", 0);
    row("letters", "abc", 0);
    row("letters after digits", "12abc", 0);
    row("largest", "2147483647", kLargest);
    // A value out of range counts as no number and is not cut to the nearest limit.
    row("one above the largest", "2147483648", 0);
    row("smallest", "-2147483648", kSmallest);
    row("one below the smallest", "-2147483649", 0);
    row("far too many digits", "99999999999999999999999999", 0);
    // The value decides, not the count of digits: leading zeros never cause an overflow.
    row("largest after many zeros", "000000000000000000000000002147483647", kLargest);
    row("smallest after many zeros", "-000000000000000000000000002147483648", kSmallest);
    row("two signs", "+-1", 0);
    row("minus then plus", "-+1", 0);
    row("double minus", "--1", 0);
    row("sign alone", "-", 0);
    row("hex", "$1F", 31);
    row("hex lower case", "$1f", 31);
    row("hex after blanks", "  $A", 10);
    row("hex largest positive", "$7FFFFFFF", kLargest);
    // Hex digits give the 32 bits of the number, so from $80000000 on the result is negative and
    // $FFFFFFFF is -1. A value that needs a 33rd bit is rejected.
    row("hex smallest", "$80000000", kSmallest);
    row("hex all bits", "$FFFFFFFF", -1);
    row("hex above 32 bits", "$100000000", 0);
    row("hex leading zeros", "$000000001", 1);
    row("hex all bits after zeros", "$00000000FFFFFFFF", -1);
    row("hex minus", "$-1", 0);
    row("hex plus", "$+1", 0);
    row("sign before dollar", "-$1", 0);
    row("dollar alone", "$", 0);
    row("blank after dollar", "$ 1F", 0);
    row("no hex digit", "$1G", 0);
    row("C hex prefix", "0x1F", 0);
    row("code-page superscript two", "\xb2", 0);

    QTest::newRow("no number reads as minValue") << QByteArray("abc") << 5 << 5;
    // minValue only replaces unreadable text: -3 is below 5 and is still returned.
    QTest::newRow("minValue does not clamp") << QByteArray("-3") << 5 << -3;
}

void TestSpinValue::read()
{
    QFETCH(QByteArray, text);
    QFETCH(std::int32_t, minValue);
    QFETCH(std::int32_t, expected);

    // The size is passed along so that a NUL inside the text reaches the function.
    QCOMPARE(ReadSpinValue(std::string_view(text.constData(), text.size()), minValue), expected);
}

void TestSpinValue::step_data()
{
    QTest::addColumn<std::int32_t>("value");
    QTest::addColumn<int>("direction");
    QTest::addColumn<std::int32_t>("expected");

    QTest::newRow("up") << 5 << 1 << 6;
    QTest::newRow("down") << 5 << -1 << 4;
    QTest::newRow("down through zero") << 0 << -1 << -1;
    QTest::newRow("up through zero") << -1 << 1 << 0;
    // Stepping past a limit goes on at the other end: 2147483647 + 1 gives -2147483648.
    QTest::newRow("up from the largest wraps") << kLargest << 1 << kSmallest;
    QTest::newRow("down from the smallest wraps") << kSmallest << -1 << kLargest;
}

void TestSpinValue::step()
{
    QFETCH(std::int32_t, value);
    QFETCH(int, direction);
    QFETCH(std::int32_t, expected);

    QCOMPARE(StepSpinValue(value, direction), expected);
}

// No application object is created; both functions work on plain values.
QTEST_APPLESS_MAIN(TestSpinValue)
#include "tst_spinvalue.moc"

#pragma once
// The eighteen fixed input validators, keyed 0 to 17.

#include <QMap>
#include <QObject>

class QRegExpValidator;

/// Every user makes its own instance; the numeric patterns take the default locale's
/// decimal point and group separator as they are when the instance is built.
class RegExpValidation : public QObject {
    Q_OBJECT
public:
    enum Pattern {
        KeyZero = 0,
        ZeroToOne = 1,
        ZeroToTen = 2,
        AngleBelowNinety = 3,
        IntegerTo999 = 4,
        ZeroToHundred = 5,
        ZeroToThousand = 6,
        ZeroToThousandFine = 7,
        NumberTo9999 = 8,
        PositiveNumber = 9,
        SignedNumber = 10,
        SixDigitsTwoDecimals = 11,
        LongInteger = 12,
        IntegerOneTo999 = 13,
        ExpressionText = 14,
        ShortName = 15,
        FileName = 16,
        EmailAddress = 17
    };
    Q_ENUM(Pattern)

    explicit RegExpValidation(QObject* parent = nullptr);
    ~RegExpValidation() override;

    /// The validator of a key, owned by this object; null for a key outside 0..17.
    QRegExpValidator* validator(int key) const;

private:
    QMap<int, QRegExpValidator*> validators_;
};

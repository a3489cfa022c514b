#pragma once
// Back-end of a block model's density and slope defaults: the texts and choices the
// editors show, their validity, and the configuration written back to the project.

#include "oldb/oldb.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class oldbWrapper;

/// Holds no widget. While no editor of the model is visible (`setActive(false)`) edits
/// stay here and nothing is written. GUI thread only.
class ConstraintsModel : public QObject {
    Q_OBJECT
public:
    /// Allowed defaults: 0 < density <= 10 t/m3, 0 < slope < 90 degrees.
    static bool isValidDensity(double value);
    static bool isValidSlope(double value);

    /// `reporter` is the warning path of database failures (the project's wrapper);
    /// without one they go to the warning output.
    ConstraintsModel(QObject* parent, std::shared_ptr<oldb::IProject> project, oldb::Id modelId,
                     oldbWrapper* reporter = nullptr);

    QString getDensityDefault() const;
    QString getSlopeDefault() const;
    /// The field name, "<none>" when none is chosen.
    QString getDensityField() const;
    QString getSlopeField() const;
    QStringList getDensityFields() const;
    QStringList getSlopeFields() const;
    bool isDensityDefaultValid() const;
    bool isSlopeDefaultValid() const;
    /// Both defaults valid, as last judged.
    bool isValid() const;
    /// Judges both default texts again.
    bool validate();
    void setActive(bool active);
    void setDensityFields(const QStringList& fields);
    void setSlopeFields(const QStringList& fields);
    void setDensity(const QString& name, const QString& defaultText, bool notify);
    void setSlope(const QString& name, const QString& defaultText, bool notify);
    /// Re-reads the model's DENSITY and SLOPE fields and re-applies the configuration.
    void reloadFields();
    /// Stores field ids and valid numeric defaults; only while an editor is visible.
    void writeConfiguration();

public slots:
    /// Refreshes the editors' help texts; the mode does not change them.
    void changeSetupMode(int mode);
    void densityDefault_textChanged(const QString& text);
    void densityField_currentIndexChanged(const QString& name);
    void slopeDefault_textChanged(const QString& text);
    void slopeField_currentIndexChanged(const QString& name);

signals:
    void statusChanged();
    void hasEdited();
    void updateFields();

private:
    struct Setting {
        QString field;
        QString defaultText;
        QStringList choices;
        bool valid = false;
    };
    enum class Kind { Density, Slope };

    /// Applies a typed default; true when its validity changed.
    bool judgeDefault(Setting& setting, const QString& text, bool (*isValid)(double));
    bool applyFieldAndDefault(Setting& setting, const QString& name, const QString& defaultText,
                              bool emitEdits);
    QString variableName(oldb::Id id);
    void fillIdsByName();
    /// The id of a chosen field name, 0 when it no longer names a field of that kind.
    oldb::Id fieldId(const QString& name, oldb::VariableType type);
    void reportFailure(const QString& title);

    std::shared_ptr<oldb::IProject> project_;
    oldb::Id modelId_;
    std::shared_ptr<oldb::IModel> model_;
    oldb::ConfigurationSettings configuration_{2.5, 0, 45.0, 0};
    Setting density_;
    Setting slope_;
    bool active_ = false;
    QMap<QString, oldb::Id> idsByName_;
    QPointer<oldbWrapper> reporter_;
};

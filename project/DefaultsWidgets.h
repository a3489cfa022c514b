#pragma once
// The model-level density and slope defaults: which field holds the values and which
// value applies where the field gives none. Thin views over the model's ConstraintsModel.

#include <QMetaObject>
#include <QSharedPointer>
#include <QWidget>

class ConstraintsModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class RegExpValidation;

/// The body both widgets share; the subclass names the model's accessors.
class DefaultValueWidget : public QWidget {
    Q_OBJECT
public:
    QComboBox* fieldComboBox() const { return field_; }
    QLineEdit* defaultValueEdit() const { return defaultEdit_; }
    QSharedPointer<ConstraintsModel> model() const { return model_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    ~DefaultValueWidget() override;

protected:
    struct Access {
        QString title;
        QString suffix;        ///< appended to the host's object name
        QString fieldName;     ///< object name of the field label and combo box
        QString defaultName;   ///< object name of the default label and line edit
        int validatorKey;
        QStringList (ConstraintsModel::*fields)() const;
        QString (ConstraintsModel::*field)() const;
        QString (ConstraintsModel::*defaultText)() const;
        void (ConstraintsModel::*fieldChanged)(const QString&);
        void (ConstraintsModel::*defaultChanged)(const QString&);
        bool (ConstraintsModel::*defaultValid)() const;
    };

    DefaultValueWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model, const Access& access);
    /// Called after construction by the subclass, whose slots the connections reach.
    void connectControls();
    void refresh();
    void applyField(const QString& text);
    void applyDefault(const QString& text);
    virtual void fieldSlot(const QString& text) = 0;
    virtual void defaultSlot(const QString& text) = 0;
    virtual void emitFieldChanged(const QString& text) = 0;
    virtual void emitDefaultEdited(const QString& text) = 0;

    QSharedPointer<ConstraintsModel> model_;
    Access access_;
    QGroupBox* box_ = nullptr;
    QLabel* fieldLabel_ = nullptr;
    QComboBox* field_ = nullptr;
    QLabel* defaultLabel_ = nullptr;
    QLineEdit* defaultEdit_ = nullptr;
    RegExpValidation* validation_ = nullptr;
    QMetaObject::Connection textConnection_;
    QMetaObject::Connection indexConnection_;
};

class DensityWidget : public DefaultValueWidget {
    Q_OBJECT
public:
    DensityWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model);
    /// The model counts as hidden once its density editor is gone.
    ~DensityWidget() override;

public slots:
    void updateFields() { refresh(); }
    void onDensityDefaultTextChanged(const QString& text) { applyDefault(text); }
    void onDensityFieldIndexChanged(const QString& text) { applyField(text); }

signals:
    void densityFieldChanged(QString field);
    void densityDefaultValueEdited(QString value);

private:
    void fieldSlot(const QString& text) override { onDensityFieldIndexChanged(text); }
    void defaultSlot(const QString& text) override { onDensityDefaultTextChanged(text); }
    void emitFieldChanged(const QString& text) override { emit densityFieldChanged(text); }
    void emitDefaultEdited(const QString& text) override { emit densityDefaultValueEdited(text); }
};

class SlopeWidget : public DefaultValueWidget {
    Q_OBJECT
public:
    SlopeWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model);

public slots:
    void updateFields() { refresh(); }
    void onSlopeDefaultTextChanged(const QString& text) { applyDefault(text); }
    void onSlopeFieldIndexChanged(const QString& text) { applyField(text); }

signals:
    void slopeFieldChanged(QString field);
    void slopeDefaultValueEdited(QString value);

private:
    void fieldSlot(const QString& text) override { onSlopeFieldIndexChanged(text); }
    void defaultSlot(const QString& text) override { onSlopeDefaultTextChanged(text); }
    void emitFieldChanged(const QString& text) override { emit slopeFieldChanged(text); }
    void emitDefaultEdited(const QString& text) override { emit slopeDefaultValueEdited(text); }
};

#pragma once
// The support e-mail form: address, subject and body handed to the desktop's e-mail
// program as a "mailto:" link.

#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

namespace Ui {
class DialogEmailBuilder;
}

/// Deletes itself when closed. "to" and "subject" are read-only when given. GUI thread only.
class DialogEmailBuilder : public QDialog {
    Q_OBJECT
public:
    DialogEmailBuilder(QWidget* parent, const QString& to, const QString& subject, const QString& body);
    ~DialogEmailBuilder() override;

    /// Fills the form from a "mailto:" link (address, query items "subject" and "body");
    /// links of other schemes leave it as it is.
    void fillFromLink(const QUrl& link);
    /// The "mailto:" link of the form's texts, fully encoded.
    QUrl mailtoUrl() const;

public slots:
    void on_pb_open_clicked();
    void on_pb_cancel_clicked();

private:
    void setFields(const QString& to, const QString& subject, const QString& body);

    std::unique_ptr<Ui::DialogEmailBuilder> ui_;
};

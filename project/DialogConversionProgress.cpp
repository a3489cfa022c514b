#include "project/DialogConversionProgress.h"

#include "optcore/Kavrik.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QDomDocument>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <exception>
#include <string>
#include <vector>

namespace {

const char* const kBarStyle = "QProgressBar {    border: 1px solid #c0c0c0;    border-radius: 3px;    "
                              "background-color: #e0e0e0;    text-align: center;}QProgressBar::chunk {    "
                              "background-color: #1d7745;    border-radius: 2px;}";
const char* const kErrorBarStyle = "QProgressBar {    border: 1px solid #c0c0c0;    border-radius: 3px;    "
                                   "background-color: #e0e0e0;}QProgressBar::chunk {    background-color: #c0392b;}";

/// Carries the job's own exception through the future: QtConcurrent would turn anything
/// but a QException into a QUnhandledException and lose the database's code and text.
class CarriedException : public QException {
public:
    explicit CarriedException(std::exception_ptr error) : error_(std::move(error)) {}
    void raise() const override { throw *this; }
    CarriedException* clone() const override { return new CarriedException(*this); }
    std::exception_ptr error() const { return error_; }

private:
    std::exception_ptr error_;
};

QString engineErrorText()
{
    const uint64_t size = getKavrikErrorMessage(nullptr, 0);
    if (size == 0)
        return QString();
    std::vector<char> buffer(size, '\0');
    getKavrikErrorMessage(buffer.data(), size);
    return QString::fromLocal8Bit(buffer.data());
}

bool readXml(const QString& path, QDomDocument* document)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && document->setContent(&file);
}

/// Whether the file lies inside the folder once ".." and links are resolved.
bool insideFolder(const QString& folder, const QString& file)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString target = QFileInfo(file).canonicalFilePath();
    return !root.isEmpty() && !target.isEmpty() && target.startsWith(root + QLatin1Char('/'));
}

/// Writes the document whole or not at all; the first rewrite keeps the original as
/// "<file>.old" (a ".old" already there is an older original and stays).
bool rewriteProjectFile(const QString& path, const QDomDocument& document)
{
    const QString backup = QFileInfo(path).absoluteFilePath() + QStringLiteral(".old");
    if (!QFileInfo::exists(backup) && !QFile::copy(path, backup))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    document.save(stream, 4, QDomNode::EncodingFromTextStream);
    stream.flush();
    return stream.status() == QTextStream::Ok && file.commit();
}

bool sameContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == content.size() && file.readAll() == content;
}

/// Brings one scenario file to the engine's version. The first upgrade keeps the original
/// as "<file>.old", as the project file's does (a ".old" already there is an older
/// original and stays; the engine then reads a copy that goes again). A refused file is
/// left as it was, byte for byte.
bool upgradeScenarioFile(const QString& path)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return false;
    const QByteArray before = original.readAll();
    if (original.error() != QFileDevice::NoError)
        return false;
    original.close();

    const QString backup = path + QStringLiteral(".old");
    QString source = backup;
    QTemporaryFile copy(path + QStringLiteral(".XXXXXX"));
    if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink()) {
        if (!copy.open() || copy.write(before) != before.size() || !copy.flush())
            return false;
        source = copy.fileName();
    } else if (!QFile::copy(path, backup)) {
        return false;
    }
    if (convertToSupportedVersion(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()))
        return true;
    // The engine writes beside the file and renames, so a refusal leaves it alone; only a
    // file that changed anyway is put back.
    if (!sameContent(path, before)) {
        QSaveFile restore(path);
        if (restore.open(QIODevice::WriteOnly) && restore.write(before) == before.size())
            restore.commit();
    }
    return false;
}

}  // namespace

DialogConversionProgress::DialogConversionProgress(const QString& legacyProjectPath,
                                                   QSharedPointer<ProjectData> project, QWidget* parent)
    : QDialog(parent), legacyPath_(legacyProjectPath), project_(std::move(project))
{
    setWindowTitle(QStringLiteral("Converting Project"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(550, 250);
    resize(550, 250);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(25, 20, 25, 20);

    title_ = new QLabel(QStringLiteral("Converting Legacy Project"), this);
    QFont font = title_->font();
    font.setPointSize(font.pointSize() + 2);
    font.setWeight(75);
    title_->setFont(font);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(title_);
    layout->addSpacing(8);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    status_ = new QLabel(QStringLiteral("Initialising conversion..."));
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(status_);
    layout->addWidget(scroll, 1);
    layout->addSpacing(8);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(20);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar_->setStyleSheet(QLatin1String(kBarStyle));
    layout->addWidget(bar_);

    buttons_ = new QDialogButtonBox(this);
    buttons_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPushButton* cancel = buttons_->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(cancel, &QPushButton::clicked, this, &DialogConversionProgress::onCancelRequested);
    buttons_->hide();
    layout->addWidget(buttons_);

    QTimer::singleShot(100, this, &DialogConversionProgress::startConversion);
}

DialogConversionProgress::~DialogConversionProgress()
{
    if (watcher_) {
        disconnect(watcher_, nullptr, this, nullptr);
        watcher_->cancel();
        try {
            watcher_->waitForFinished();
        } catch (const QUnhandledException&) {
            qWarning() << "Exception caught during DialogConversionProgress destruction";
        } catch (...) {
            qWarning() << "Unknown exception caught during DialogConversionProgress destruction";
        }
        delete watcher_;
        watcher_ = nullptr;
    }
    if (database_)
        database_->setCancelRequested(false);
    disconnect(progressConnection_);
    disconnect(messageConnection_);
}

void DialogConversionProgress::setBusy()
{
    bar_->setRange(0, 0);
    bar_->setValue(0);
}

void DialogConversionProgress::setStatus(const QString& text)
{
    status_->setText(text);
    setBusy();
    QCoreApplication::processEvents();
}

void DialogConversionProgress::startConversion()
{
    setStatus(QStringLiteral("Loading legacy project data..."));
    if (!project_ || !project_->getDatabase()) {
        showError(QStringLiteral("Conversion Failed"), QStringLiteral("Invalid project data"));
        return;
    }
    try {
        database_ = project_->getDatabase();
        QProgressBar* bar = bar_;
        // The project's signals arrive on the GUI thread; the handle undoes the link
        // when the dialog goes before the project.
        progressConnection_ = connect(project_.data(), &ProjectData::sendProgressBar, project_.data(),
                                      [bar](double value) {
                                          if (bar->maximum() == 0 && value > 0.001)
                                              bar->setRange(0, 100);
                                          bar->setValue(int(value * 100));
                                      });
        messageConnection_ =
            connect(project_.data(), &ProjectData::sendInfoProgress, this, &DialogConversionProgress::onProgressUpdate);

        setStatus(QStringLiteral("Updating project files to supported version..."));
        QCoreApplication::processEvents();
        if (!upgradeLegacyConfig(legacyPath_)) {
            const QString engine = engineErrorText();
            const QString detail = engine.isEmpty() ? QString() : QStringLiteral("\n") + engine;
            showError(QStringLiteral("Conversion Failed"), QStringLiteral("Failed to update project files%1").arg(detail));
            return;
        }

        watcher_ = new QFutureWatcher<std::shared_ptr<oldb::IProject>>(this);
        connect(watcher_, &QFutureWatcherBase::finished, this, &DialogConversionProgress::onConversionFinished);
        setStatus(QStringLiteral("Converting project format... This may take several minutes."));
        QCoreApplication::processEvents();

        const std::string path = QFileInfo(legacyPath_).absoluteFilePath().toLocal8Bit().toStdString();
        oldb::ProgressCallbacks* callbacks = &database_->callbacks;
        database_->setCancelRequested(false);
        watcher_->setFuture(QtConcurrent::run([this, path, callbacks]() -> std::shared_ptr<oldb::IProject> {
            try {
                return convert(path, callbacks);
            } catch (...) {
                throw CarriedException(std::current_exception());
            }
        }));
    } catch (const std::exception& e) {
        showError(QStringLiteral("Conversion Failed"),
                  QStringLiteral("Error starting conversion:\n%1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        showError(QStringLiteral("Conversion Failed"), QStringLiteral("Unknown error starting conversion"));
    }
}

std::shared_ptr<oldb::IProject> DialogConversionProgress::convert(const std::string& path,
                                                                 oldb::ProgressCallbacks* callbacks)
{
    return oldb::convertOldToNewProject(path, callbacks);
}

void DialogConversionProgress::onProgressUpdate(const QString& message)
{
    setStatus(message);
}

bool DialogConversionProgress::upgradeLegacyConfig(const QString& legacyProjectPath)
{
    const int supported = getKvscnSupportedVersion();
    const QFileInfo projectFile(legacyProjectPath);
    const QString path = projectFile.absoluteFilePath();

    QDomDocument document;
    if (!readXml(path, &document))
        return true;  // the database reports what is wrong with it
    QDomElement root = document.documentElement();
    if (root.attribute(QStringLiteral("version")).toUInt() <= 1) {
        const QDomElement scenarios = root.firstChildElement(QStringLiteral("scenarios"));
        if (!scenarios.isNull()) {
            QList<QDomElement> found;
            for (QDomElement e = scenarios.firstChildElement(QStringLiteral("scenario")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("scenario")))
                found << e;
            if (!found.isEmpty()) {
                QDomElement tree = document.createElement(QStringLiteral("tree"));
                tree.setAttribute(QStringLiteral("name"), QStringLiteral("Decision Tree"));
                tree.setAttribute(QStringLiteral("ascending"), QStringLiteral("0"));
                tree.setAttribute(QStringLiteral("orderby"), QStringLiteral("1"));
                for (QDomElement& e : found)
                    tree.appendChild(e);  // moves it out of "scenarios"
                QDomElement(scenarios).appendChild(tree);
                root.setAttribute(QStringLiteral("version"), QStringLiteral("2"));
            }
        }
        if (!rewriteProjectFile(path, document))
            return false;
    }

    if (!readXml(path, &document))
        return true;
    const QString folder = projectFile.absolutePath();
    const QDomNodeList scenarios = document.documentElement().elementsByTagName(QStringLiteral("scenario"));
    for (int i = 0; i < scenarios.size(); ++i) {
        const QDomElement scenario = scenarios.at(i).toElement();
        const QString file = QDir(folder).filePath(scenario.attribute(QStringLiteral("directory")) +
                                                   QLatin1Char('/') + scenario.attribute(QStringLiteral("file")));
        // A name that leads out of the project's folder is never touched: like a missing file.
        if (!QFileInfo(file).isFile() || !insideFolder(folder, file))
            continue;
        QDomDocument scenarioDocument;
        if (readXml(file, &scenarioDocument)) {
            const QDomElement config = scenarioDocument.documentElement();
            bool ok = false;
            const uint version = config.attribute(QStringLiteral("version")).toUInt(&ok);
            if (config.tagName() == QLatin1String("config") && ok && version >= uint(std::max(0, supported)))
                continue;
        }
        if (!upgradeScenarioFile(QFileInfo(file).canonicalFilePath()))
            return false;
    }
    return true;
}

void DialogConversionProgress::onConversionFinished()
{
    if (cancelled_)
        return;
    if (!watcher_) {
        showError(QStringLiteral("Conversion Failed"), QStringLiteral("Internal error: no watcher"));
        return;
    }
    try {
        std::shared_ptr<oldb::IProject> result;
        try {
            result = watcher_->result();
        } catch (const CarriedException& carried) {
            std::rethrow_exception(carried.error());
        }
        if (result) {
            if (database_)
                database_->setProject(result);
            const QFileInfo file(QString::fromStdString(result->getInfo().filePath));
            if (file.exists() && file.suffix() == QLatin1String("h5")) {
                newPath_ = file.absoluteFilePath();
                success_ = true;
                title_->setText(QStringLiteral("Conversion Successful"));
                title_->setStyleSheet(QStringLiteral("QLabel { color: #27ae60; }"));
                status_->setText(QStringLiteral("Legacy project successfully converted!\n\nOriginal: %1\nNew format: %2")
                                     .arg(QFileInfo(legacyPath_).fileName(), file.fileName()));
                bar_->setRange(0, 100);
                bar_->setValue(100);
                QPushButton* ok = buttons_->addButton(QDialogButtonBox::Ok);
                connect(ok, &QPushButton::clicked, this, &QDialog::accept);
                buttons_->show();
                emit conversionCompleted(true, newPath_);
            } else {
                showError(QStringLiteral("Conversion Failed"), QStringLiteral("Failed to create the .h5 file"));
                emit conversionCompleted(false, QString());
            }
        } else {
            showError(QStringLiteral("Conversion Failed"), QStringLiteral("Conversion process returned null project"));
            emit conversionCompleted(false, QString());
        }
    } catch (const oldb::IException& e) {
        const QString text = QStringLiteral("OLDB Error: %1 [Code: %2]")
                                 .arg(QString::fromStdString(e.message()))
                                 .arg(e.code());
        showError(QStringLiteral("Conversion Failed"), text);
        emit conversionFailed(text);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Error: %1").arg(QString::fromLocal8Bit(e.what()));
        showError(QStringLiteral("Conversion Failed"), text);
        emit conversionFailed(text);
    } catch (...) {
        showError(QStringLiteral("Conversion Failed"), QStringLiteral("Unknown error during conversion"));
        emit conversionFailed(QStringLiteral("Unknown error"));
    }
}

void DialogConversionProgress::showError(const QString& title, const QString& text)
{
    const QString red = QStringLiteral("QLabel { color: #c0392b; }");
    title_->setText(title);
    title_->setStyleSheet(red);
    status_->setText(text);
    status_->setStyleSheet(red);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setStyleSheet(QLatin1String(kErrorBarStyle));
    QPushButton* ok = buttons_->addButton(QDialogButtonBox::Ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    buttons_->show();
}

void DialogConversionProgress::onCancelRequested()
{
    cancelled_ = true;
    setStatus(QStringLiteral("Cancelling conversion..."));
    if (!watcher_ || !watcher_->isRunning()) {
        reject();
        return;
    }
    watcher_->cancel();
    // The database polls this flag and stops the conversion at its next step; it leaves
    // no partial project behind.
    if (database_)
        database_->setCancelRequested(true);
    connect(watcher_, &QFutureWatcherBase::finished, this, &DialogConversionProgress::onWatcherFinishedCleanup,
            Qt::UniqueConnection);
}

void DialogConversionProgress::onWatcherFinishedCleanup()
{
    if (!cancelled_)
        return;
    if (database_)
        database_->setCancelRequested(false);
    setStatus(QStringLiteral("Conversion cancelled by user."));
    success_ = false;
    emit conversionCompleted(false, QString());
    reject();
}

void DialogConversionProgress::closeEvent(QCloseEvent* event)
{
    if (watcher_ && watcher_->isRunning()) {
        onCancelRequested();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

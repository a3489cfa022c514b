/*
 * Infers or takes in the geometry of a block model and checks it against the X, Y and Z columns of
 * the imported fields. initializePage() starts an inference and later edits start narrower checks;
 * startCheck() and launchCheck() run runGridCheck() on a pool thread, and checkFinished() brings
 * the answer back to the editors. grid_ holds the current values, pendingChecks_ the checks still
 * unanswered, and writing_ keeps the page's own writes from counting as edits. A non-empty style
 * sheet on an editor means an invalid value, which updateComplete() turns into the page's
 * completeness. setParserCsv() has to come before the page is entered.
 */
#include "wizards/WizardModelInfo.h"

#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "oldb/ImportChecks.h"
#include "oldb/oldb.h"
#include "wizards/WaitingWizard.h"

#include <QDebug>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QRegExpValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>
#include <exception>

namespace {

const QString kRotationTip = QStringLiteral(
    "<html><head/><body><p align=\"center\"><img src=\":/res/azimuth-example.jpg\"/></p>"
    "<p>Azimuth rotation in the coordinate system.</p></body></html>");
const QString kCountTip = QStringLiteral(
    "<html><head/><body><p>The number of blocks is automatically defined based on the X, Y, Z columns and the "
    "ROTATION, ORIGIN, and DIMENSION values. Check this value to proceed further.</p></body></html>");
const QString kGeometryWarning = QStringLiteral(
    "The block model geometry could not be inferred from the selected coordinate columns. Enter the rotation, "
    "origin, block dimensions, and number of blocks manually.");

// Returns a reference, so an assignment through it changes the vector itself. An axis other than 0
// or 1 means z.
double& axisOf(oldb::Vector3d& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

QString displayNumber(double value)
{
    // Six decimals, then the zeros at the end go: 12.5 becomes "12.500000" and then "12.5" before
    // the locale's form is applied. The text can be rounded, so while the page is edited the exact
    // value lives in grid_.
    return formatLocaleNumber(stripTrailingZeros(QString::number(value, 'f', 6)));
}

bool accepts(const RegExpValidation* validation, int key, const QString& text)
{
    // A key without a validator refuses the text. So does a text that is only on its way to a
    // valid number, which Qt reports as Intermediate.
    QRegExpValidator* validator = validation->validator(key);
    if (!validator)
        return false;
    // validate() takes its text by non-const reference and may change it, hence the copy.
    QString copy = text;
    int pos = 0;
    return validator->validate(copy, pos) == QValidator::Acceptable;
}

void mark(QLineEdit* editor, bool invalid)
{
    // The style sheet is also the record of the error: updateComplete() takes an editor with a
    // non-empty one as invalid. Styling an editor for another reason would block the page.
    editor->setStyleSheet(invalid ? StaticValues::LINE_EDIT_ERROR_STYLE : QString());
}

}  // namespace

namespace {

/// The coordinates of one row as the planner finds it in the file.
QString rowText(const oldb::Vector3v& coordinates, qint64 row)
{
    QStringList values;
    for (const auto& field : {coordinates.x, coordinates.y, coordinates.z}) {
        // The value is a variant: index 0 holds an int32_t, index 1 a double. Anything else
        // becomes NAN, and a value that is not finite is shown as "empty".
        const oldb::Data d = field->readColumn(0)->getData(size_t(row));
        const double v = d.index() == 0 ? double(std::get<int32_t>(d)) : d.index() == 1 ? std::get<double>(d) : NAN;
        values << (std::isfinite(v) ? QString::number(v, 'g', 12) : QObject::tr("empty"));
    }
    // Rows count from 0 here and from 1 for the user: row 41 with X 10, Y 20 and no Z reads "row
    // 42 (X 10, Y 20, Z empty)".
    return QObject::tr("row %1 (X %2, Y %3, Z %4)").arg(row + 1).arg(values[0], values[1], values[2]);
}

QString rowWithoutCoordinates(const oldb::Vector3v& coordinates, qint64 row)
{
    return QObject::tr("Check %1: a block needs its X, Y and Z.").arg(rowText(coordinates, row));
}

QString rowOffGrid(const oldb::Vector3v& coordinates, qint64 row)
{
    const QString text = rowText(coordinates, row);
    return QObject::tr("The grid does not fit %1: the row is not at the centre of one of its blocks.").arg(text);
}

QString coarserSpacingNote(const oldb::Vector3v& coordinates, const oldb::GridInfo& info,
                           const oldb::GridSpacingHint& hint)
{
    const char* axis[3] = {"X", "Y", "Z"};
    const double spacings[3] = {info.spacings.x, info.spacings.y, info.spacings.z};
    const double inferred = spacings[hint.axis];
    // For a hint of 10 m against an inferred 2.5 m the last number is 10 / 2.5 = 4 times as many
    // blocks. A share above 0.999 gets a second decimal, since 0.9996 would otherwise be rounded
    // to 100.0 % although a row is off.
    return QObject::tr("Most rows (%1 %) follow a block size of %2 m along %3, but %4 does not, so the blocks "
                       "were inferred %5 m wide (D%3), %6 times as many. Check that row.")
        .arg(QString::number(100.0 * hint.share, 'f', hint.share > 0.999 ? 2 : 1))
        .arg(QString::number(hint.spacing, 'g', 10))
        .arg(QLatin1String(axis[hint.axis]))
        .arg(rowText(coordinates, hint.firstRowOff))
        .arg(QString::number(inferred, 'g', 10))
        .arg(QString::number(hint.spacing / inferred, 'g', 4));
}

}  // namespace

// Works on its arguments alone and touches no widget, so it can run on a worker thread. The Infer
// bit takes precedence: with it the given info is not used and the other bits have no effect.
GridCheckOutcome runGridCheck(GridChecks checks, const oldb::Vector3v& coordinates, oldb::GridInfo info,
                              std::function<bool()> aborted)
{
    GridCheckOutcome out;
    oldb::ProgressCallbacks callbacks;
    // Long library calls poll the same flag through progress that stop() reads between the steps.
    callbacks.aborted = [aborted](void*) { return aborted && aborted(); };
    const std::shared_ptr<oldb::IProgress> progress = oldb::createProgress(callbacks);
    const auto stop = [&] { return aborted && aborted(); };
    // Tests a grid against the coordinates and, only if it is valid, replaces its counts with
    // those parsed from the rows. A refused grid keeps the counts it came with.
    const auto fit = [&](oldb::GridInfo& grid) {
        if (!oldb::isValidImportGrid(coordinates, oldb::createGrid(grid), progress))
            return false;
        grid.sizes = oldb::parseSizes(coordinates, grid.azimuth, grid.spacings, grid.origins);
        return true;
    };
    try {
        if (checks & checkBit(GridCheckKind::Infer)) {
            const std::shared_ptr<oldb::IGrid> inferred = oldb::parseGrid(coordinates);
            if (!inferred) {
                // Most often a row without a coordinate: name it.
                if (!stop()) {
                    out.rowOff = oldb::firstRowOffGrid(coordinates, nullptr, progress);
                    if (out.rowOff >= 0)
                        out.note = rowWithoutCoordinates(coordinates, out.rowOff);
                }
            } else {
                out.info = inferred->getInfo();
                // The two flags are set together: a grid that could be parsed but fails the test
                // counts as not inferred, and the page then turns to manual entry.
                if (!stop())
                    out.inferred = out.fits = fit(out.info);
                if (out.fits && !stop()) {
                    // The inference takes the step every row fits: a few stray rows can make
                    // it far finer than the model's blocks.
                    QStringList notes;
                    for (const oldb::GridSpacingHint& hint :
                         oldb::parseCoarserSpacings(coordinates, oldb::createGrid(out.info)))
                        notes << coarserSpacingNote(coordinates, out.info, hint);
                    out.note = notes.join(QLatin1Char('\n'));
                }
            }
        } else {
            out.info = info;
            // The typed values are tried first, just as they are. A check with the Size bit alone
            // derives nothing, so typed dimensions that do not fit are kept.
            out.fits = fit(out.info);
            // Several edits' derivations: the typed origin is kept while the dimensions
            // are derived for it; only then do the origins give way to a rotation of 0.
            if (!out.fits && (checks & checkBit(GridCheckKind::Origin)) && !stop()) {
                // At rotation 0 the dimensions come from the coordinates alone; at another
                // rotation the typed origin and the angle take part.
                out.info.spacings = out.info.azimuth == 0.0
                                        ? oldb::parseSpacings(coordinates)
                                        : oldb::parseImportSpacings(coordinates, out.info.azimuth,
                                                                    out.info.origins, progress);
                out.spacingsDerived = true;
                out.fits = fit(out.info);
            }
            // Works with or without the Origin step before it. With both bits at rotation 0,
            // derived dimensions are first tried with the typed origin, and only if that fails are
            // the origins derived for those dimensions.
            if (!out.fits && (checks & checkBit(GridCheckKind::Rotation)) && out.info.azimuth == 0.0 && !stop()) {
                out.info.origins = oldb::parseOrigins(coordinates, out.info.spacings);
                out.originsDerived = true;
                out.fits = fit(out.info);
            }
            // With a zero or negative dimension there is no grid to measure rows against, so no
            // row is named.
            if (!out.fits && !stop() && out.info.spacings.x > 0 && out.info.spacings.y > 0 &&
                out.info.spacings.z > 0) {
                // Counts that reach every row: the row named is one off the blocks' centres
                // (or below the origin), not one beyond counts of an earlier grid.
                oldb::GridInfo probe = out.info;
                probe.sizes = oldb::parseSizes(coordinates, probe.azimuth, probe.spacings, probe.origins);
                out.rowOff = oldb::firstRowOffGrid(coordinates, oldb::createGrid(probe), progress);
                if (out.rowOff >= 0)
                    out.note = rowOffGrid(coordinates, out.rowOff);
            }
        }
    } catch (const oldb::IException& e) {
        // Exceptions end here and travel back as text. The flags are cleared because a throw can
        // come after they were set. Code 9 leaves the error empty, so checkFinished() logs nothing
        // for it.
        out.fits = out.inferred = false;
        if (e.code() != 9)
            out.error = QString::fromUtf8(e.message().c_str());
    } catch (const std::exception& e) {
        out.fits = out.inferred = false;
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.fits = out.inferred = false;
        out.error = QStringLiteral("unknown error.");
    }
    // Read last, so that a stop during any step above marks the whole outcome as cancelled.
    out.cancelled = stop();
    return out;
}

WizardModelInfo::WizardModelInfo(QWidget* parent) : QWizardPage(parent)
{
    // Comes first, since the lines below need the editors, their object names and validation_.
    buildForm();
    connect(&checkWatcher_, &QFutureWatcherBase::finished, this, &WizardModelInfo::checkFinished);
    // Binds slots by name: the child "leRz" with its signal textChanged goes to
    // on_leRz_textChanged(). Renaming an editor or a slot alone breaks the link without a compile
    // error.
    QMetaObject::connectSlotsByName(this);

    leRz_->setValidator(validation_->validator(RegExpValidation::SignedNumber));
    for (int i = 0; i < 3; ++i) {
        origin_[size_t(i)]->setValidator(validation_->validator(RegExpValidation::SignedNumber));
        spacing_[size_t(i)]->setValidator(validation_->validator(RegExpValidation::PositiveNumber));
        count_[size_t(i)]->setValidator(validation_->validator(RegExpValidation::PositiveNumber));
    }
    for (QLineEdit* editor : findChildren<QLineEdit*>())
        editor->installEventFilter(this);

    // The editors are still empty and have sent no textChanged yet, so their first marks are set
    // by hand.
    validateRotationEditor(leRz_, leRz_->text());
    for (int i = 0; i < 3; ++i) {
        validateDimensionEditor(spacing_[size_t(i)], spacing_[size_t(i)]->text());
        validateOriginEditor(origin_[size_t(i)], origin_[size_t(i)]->text());
    }
}

WizardModelInfo::~WizardModelInfo()
{
    // The destructor does not wait for a running check; the flag makes it stop at its next poll.
    if (checkAbort_)
        checkAbort_->store(true);
    // The check holds copies of the fields and the grid; only its answer is dropped.
    checkWatcher_.disconnect(this);
}

void WizardModelInfo::buildForm()
{
    setObjectName(QStringLiteral("WizardModelInfo"));
    setWindowTitle(tr("Import Model Data"));
    resize(654, 205);
    validation_ = new RegExpValidation(this);

    auto* pageLayout = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    // setChecking() enables and disables all the editors through this one parent.
    editors_ = top;
    top->setObjectName(QStringLiteral("widget"));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    const auto editor = [](QWidget* parent, const QString& name) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(name);
        return edit;
    };
    const auto label = [](QWidget* parent, const QString& name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        return l;
    };
    const auto group = [&](const QString& name, const QString& title) {
        auto* box = new QGroupBox(title, top);
        box->setObjectName(name);
        // A title cut off in the middle would hide what the values mean.
        box->setMinimumWidth(qMax(150, box->fontMetrics().horizontalAdvance(title) + 16));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(1);
        box->setSizePolicy(policy);
        row->addWidget(box, 1);
        return box;
    };

    QGroupBox* rotation = group(QStringLiteral("groupRotation"), tr("Rotation degrees"));
    auto* rotationLayout = new QFormLayout(rotation);
    QLabel* labelRz = label(rotation, QStringLiteral("labelRz"), tr("RZ"));
    leRz_ = editor(rotation, QStringLiteral("leRz"));
    rotationLayout->addRow(labelRz, leRz_);
    rotation->setToolTip(kRotationTip);
    labelRz->setToolTip(kRotationTip);
    leRz_->setToolTip(kRotationTip);

    const char* axes[3] = {"x", "y", "z"};
    const char* upper[3] = {"X", "Y", "Z"};
    // Builds three labelled editors and puts them into the given array in the order x, y, z.
    // Prefix "O" and axis "x" give the object name "leOx", which the slot names depend on.
    const auto axisGroup = [&](const QString& name, const QString& title, const QString& prefix,
                               std::array<QLineEdit*, 3>& editors) {
        QGroupBox* box = group(name, title);
        auto* form = new QFormLayout(box);
        for (int i = 0; i < 3; ++i) {
            QLabel* l = label(box, QStringLiteral("label") + prefix + QLatin1String(axes[i]),
                              prefix + QLatin1String(upper[i]));
            editors[size_t(i)] = editor(box, QStringLiteral("le") + prefix + QLatin1String(axes[i]));
            form->addRow(l, editors[size_t(i)]);
        }
        return box;
    };
    axisGroup(QStringLiteral("groupOrigin"), tr("Origin in the coordinates system (m)"), QStringLiteral("O"), origin_);
    axisGroup(QStringLiteral("groupDimension"), tr("Block Dimensions (m)"), QStringLiteral("D"), spacing_);
    QGroupBox* counts = axisGroup(QStringLiteral("groupNumBlocks"), tr("Number of blocks"), QStringLiteral("N"), count_);
    counts->setToolTip(kCountTip);
    // The counts normally follow from the other values; startManualEntry() opens them for typing.
    for (QLineEdit* c : count_)
        c->setReadOnly(true);

    pageLayout->addWidget(top);

    // Says that the values are being checked against the coordinates.
    auto* checkRow = new QHBoxLayout;
    checkLabel_ = new QLabel(tr("Checking the geometry against the coordinates..."), this);
    checkLabel_->setObjectName(QStringLiteral("checkLabel"));
    checkBar_ = new QProgressBar(this);
    checkBar_->setObjectName(QStringLiteral("checkBar"));
    // Minimum and maximum both 0 make Qt show a busy bar without a percentage, as the duration is
    // unknown.
    checkBar_->setRange(0, 0);
    checkBar_->setTextVisible(false);
    checkBar_->setMaximumHeight(14);
    checkRow->addWidget(checkLabel_);
    checkRow->addWidget(checkBar_, 1);
    pageLayout->addLayout(checkRow);
    checkLabel_->hide();
    checkBar_->hide();

    // What the planner should look at in the file: a row the grid does not fit, or a
    // coarser block size that most rows follow.
    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("geometryNote"));
    // A note is shown literally, without reading markup in it, and can be selected to copy a row's
    // numbers.
    noteLabel_->setTextFormat(Qt::PlainText);
    noteLabel_->setWordWrap(true);
    noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteLabel_->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    noteLabel_->hide();
    pageLayout->addWidget(noteLabel_);
    pageLayout->addStretch(1);

    // setTabOrder() links pairs, so each call has to start at the editor where the one before
    // ended.
    setTabOrder(leRz_, origin_[0]);
    setTabOrder(origin_[0], origin_[1]);
    setTabOrder(origin_[1], origin_[2]);
    setTabOrder(origin_[2], spacing_[0]);
    setTabOrder(spacing_[0], spacing_[1]);
    setTabOrder(spacing_[1], spacing_[2]);
    setTabOrder(spacing_[2], count_[0]);
    setTabOrder(count_[0], count_[1]);
    setTabOrder(count_[1], count_[2]);
}

void WizardModelInfo::setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields)
{
    fields_ = std::move(fields);
}

bool WizardModelInfo::findCoordinates()
{
    // Starts from -1, so that an axis from an earlier set of fields cannot survive. If two fields
    // have the same axis type, the later one wins; null fields and those that throw are skipped.
    xIndex_ = yIndex_ = zIndex_ = -1;
    for (int i = 0; i < int(fields_.size()); ++i) {
        if (!fields_[size_t(i)])
            continue;
        oldb::VariableType type;
        try {
            type = fields_[size_t(i)]->getInfo().type;
        } catch (const std::exception& e) {
            qWarning() << "Error reading field" << i << ":" << e.what();
            continue;
        } catch (...) {
            continue;
        }
        if (type == oldb::VariableType::X)
            xIndex_ = i;
        else if (type == oldb::VariableType::Y)
            yIndex_ = i;
        else if (type == oldb::VariableType::Z)
            zIndex_ = i;
    }
    if (xIndex_ < 0 || yIndex_ < 0 || zIndex_ < 0)
        return false;
    // Reached only with all three axes found; otherwise coordinates_ keeps its earlier content and
    // the caller must not start a check.
    coordinates_ = {fields_[size_t(xIndex_)], fields_[size_t(yIndex_)], fields_[size_t(zIndex_)]};
    return true;
}

void WizardModelInfo::initializePage()
{
    // Drops the state of an earlier visit, including manual entry and checks not yet answered,
    // which would otherwise join the new inference.
    complete_ = false;
    manual_ = false;
    restartPending_ = false;
    pendingChecks_ = 0;
    showNote(QString());
    // A check left from an earlier visit is stopped. Since its flag is set, checkFinished() treats
    // its answer as stale.
    if (checkAbort_)
        checkAbort_->store(true);
    for (QLineEdit* c : count_)
        c->setReadOnly(true);

    if (auto* waiting = qobject_cast<WaitingWizard*>(wizard())) {
        cancelToken_ = waiting->cancelToken();
        // A check holds only its own copies: Cancel need not wait for it, it stops at its
        // next poll of the wizard's flag.
        waiting->setCancelCallback({});
    }

    if (fields_.empty()) {
        QMessageBox::warning(this, tr("CSV Parser Error"), tr("Data lost, please try again."), QMessageBox::Ok);
        // Closing while the wizard still enters the page would leave it half switched.
        QPointer<QWizard> w(wizard());
        QTimer::singleShot(0, this, [w] {
            if (w)
                w->close();
        });
        return;
    }
    if (!findCoordinates()) {
        QMessageBox::warning(this, tr("CSV Parser Error"), tr("Coordinates not found."), QMessageBox::Ok);
        QPointer<QWizard> w(wizard());
        QTimer::singleShot(0, this, [w] {
            if (w)
                w->back();
        });
        return;
    }
    // A default grid holds the place until the inference answers, so that grid_ is not null in the
    // meantime.
    grid_ = oldb::createGrid(oldb::GridInfo());
    startCheck(GridCheckKind::Infer);
}

void WizardModelInfo::startCheck(GridCheckKind kind)
{
    // Bits add up: an origin edit followed by a dimension edit during the same check leaves both
    // set for the next run. They are set before setChecking(), which looks at the Infer bit to
    // decide whether to lock the editors.
    pendingChecks_ |= checkBit(kind);
    restartPending_ = true;
    setChecking(true);
    if (checkWatcher_.isRunning()) {
        // The running check stops at its next poll; its answer is dropped and the newest
        // values are checked after it.
        if (checkAbort_)
            checkAbort_->store(true);
        return;
    }
    launchCheck();
}

void WizardModelInfo::launchCheck()
{
    restartPending_ = false;
    // Each run gets a flag of its own. Reusing one would either revive a check that was told to
    // stop or stop the new one at once.
    checkAbort_ = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<const std::atomic<bool>> own = checkAbort_;
    const std::shared_ptr<const std::atomic<bool>> wizardFlag = cancelToken_;
    // Captures the shared flags and not the page, so the worker can still poll them after the page
    // is gone.
    const std::function<bool()> aborted = [own, wizardFlag] {
        return own->load() || (wizardFlag && wizardFlag->load());
    };
    oldb::GridInfo info;
    try {
        if (grid_)
            info = grid_->getInfo();
    } catch (...) {
        info = oldb::GridInfo();
    }
    // The checks stay pending until an answer is taken: a check dropped for a newer edit
    // hands its part on to the next one.
    const GridChecks checks = pendingChecks_;
    // Copies for the worker: later edits replace grid_ and coordinates_ on the page without
    // changing what a running check reads.
    const oldb::Vector3v coordinates = coordinates_;
    checkWatcher_.setFuture(QtConcurrent::run(
        [checks, coordinates, info, aborted] { return runGridCheck(checks, coordinates, info, aborted); }));
}

void WizardModelInfo::checkFinished()
{
    // An answer is stale if newer values wait or if its run was told to stop. Its contents are
    // then ignored.
    const bool stale = restartPending_ || !checkAbort_ || checkAbort_->load();
    // A future may finish without a result; result() is only called when there is one.
    const GridCheckOutcome outcome =
        checkWatcher_.future().resultCount() > 0 ? checkWatcher_.result() : GridCheckOutcome{};
    if (stale) {
        // The newer values get their check now, unless the wizard itself was cancelled.
        // pendingChecks_ is not cleared here, so the dropped check's bits go into the next run.
        if (restartPending_ && !(cancelToken_ && cancelToken_->load()))
            launchCheck();
        else
            setChecking(false);
        return;
    }
    const GridChecks answered = pendingChecks_;
    pendingChecks_ = 0;
    // Has to come before the updateComplete() calls below, which keep the page incomplete while
    // checking_ is set.
    setChecking(false);
    // A cancelled check may have stopped halfway, so neither the grid nor the editors take
    // anything from it.
    if (outcome.cancelled)
        return;
    if (!outcome.error.isEmpty())
        qWarning() << "Error checking the block-model grid:" << outcome.error;

    if (answered & checkBit(GridCheckKind::Infer)) {
        showNote(outcome.note);
        if (!outcome.inferred) {
            // The error text is preferred as the reason; without one the note names the row
            // without coordinates, if such a row was found.
            startManualEntry(outcome.error.isEmpty() ? outcome.note : outcome.error);
            return;
        }
        // Comes before the show methods, which read their values from grid_ and not from the
        // outcome.
        setGridInfo(outcome.info);
        // Without writing_ this text would count as a rotation edit and start a further check with
        // the rounded angle.
        writing_ = true;
        leRz_->setText(QString::number(outcome.info.azimuth, 'g', 6));
        writing_ = false;
        validateRotationEditor(leRz_, leRz_->text());
        showSpacings();
        showOrigins();
        showBlockCounts();
        updateComplete();
        return;
    }

    // In manual entry the typed values stand, and no answer may overwrite them.
    if (manual_)
        return;
    showNote(outcome.note);
    // Derived values are taken over even if they do not fit, so that grid_ agrees with what the
    // editors show next. If nothing was derived and nothing fits, grid_ already holds the typed
    // values.
    if (outcome.fits || outcome.originsDerived || outcome.spacingsDerived)
        setGridInfo(outcome.info);
    if (outcome.originsDerived)
        showOrigins();
    if (outcome.spacingsDerived)
        showSpacings();
    if (outcome.fits)
        showBlockCounts();
    else
        clearBlockCounts();
    updateComplete();
}

void WizardModelInfo::setChecking(bool checking)
{
    checking_ = checking;
    // Values typed while the grid is being inferred would be overwritten by it.
    editors_->setEnabled(!(checking && (pendingChecks_ & checkBit(GridCheckKind::Infer))));
    checkLabel_->setVisible(checking);
    checkBar_->setVisible(checking);
    if (checking) {
        // Next is blocked as soon as a check starts. The end of a check does not unblock it here;
        // that is left to updateComplete().
        complete_ = false;
        emit completeChanged();
    }
}

void WizardModelInfo::startManualEntry(const QString& reason)
{
    // From here on applyGridEdit() updates the grid without starting checks, as the coordinates
    // gave no geometry to check against.
    manual_ = true;
    setGridInfo(oldb::GridInfo(0.0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
    writing_ = true;
    leRz_->setText(QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) {
        origin_[size_t(i)]->clear();
        spacing_[size_t(i)]->clear();
        count_[size_t(i)]->clear();
    }
    writing_ = false;
    // writing_ kept the slots from validating, so the marks are set here: rotation "0" is a usable
    // value, while the nine emptied editors are marked and keep the page incomplete.
    validateRotationEditor(leRz_, leRz_->text());
    for (int i = 0; i < 3; ++i) {
        validateOriginEditor(origin_[size_t(i)], QString());
        validateDimensionEditor(spacing_[size_t(i)], QString());
        validateBlockCountEditor(count_[size_t(i)], QString());
    }
    updateComplete();

    QMessageBox box(QMessageBox::Warning, tr("Model Geometry"), kGeometryWarning, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("modelGeometryBox"));
    if (!reason.isEmpty())
        box.setInformativeText(reason);
    // Waits for the user in a nested event loop. The page is already marked incomplete by then,
    // and the counts become editable once the box is closed.
    box.exec();

    for (QLineEdit* c : count_)
        c->setReadOnly(false);
}

QString WizardModelInfo::note() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the page is not on screen, and the note would seem to be missing.
    return noteLabel_->isHidden() ? QString() : noteLabel_->text();
}

void WizardModelInfo::showNote(const QString& text)
{
    noteLabel_->setText(text);
    noteLabel_->setVisible(!text.isEmpty());
}

void WizardModelInfo::setGridInfo(const oldb::GridInfo& info)
{
    // The grid is replaced as a whole. To change one value, callers start from getInfo() so that
    // the others are carried along.
    grid_ = oldb::createGrid(info);
}

void WizardModelInfo::writeEditor(QLineEdit* editor, const QString& text)
{
    // The page's own writes are no edits: the grid already holds the exact values.
    writing_ = true;
    editor->setText(text);
    writing_ = false;
}

void WizardModelInfo::showSpacings()
{
    const oldb::GridInfo info = grid_->getInfo();
    const double values[3] = {info.spacings.x, info.spacings.y, info.spacings.z};
    for (int i = 0; i < 3; ++i) {
        // A spacing of 0 means not known and is shown as an empty editor, which the validation
        // then marks. An origin of 0 is a real value and is shown as such below.
        writeEditor(spacing_[size_t(i)], values[i] == 0.0 ? QString() : displayNumber(values[i]));
        validateDimensionEditor(spacing_[size_t(i)], spacing_[size_t(i)]->text());
    }
}

void WizardModelInfo::showOrigins()
{
    const oldb::GridInfo info = grid_->getInfo();
    const double values[3] = {info.origins.x, info.origins.y, info.origins.z};
    for (int i = 0; i < 3; ++i) {
        writeEditor(origin_[size_t(i)], displayNumber(values[i]));
        validateOriginEditor(origin_[size_t(i)], origin_[size_t(i)]->text());
    }
}

void WizardModelInfo::showBlockCounts()
{
    const oldb::GridInfo info = grid_->getInfo();
    const size_t values[3] = {info.sizes.x, info.sizes.y, info.sizes.z};
    // All three counts or none: sizes of 10, 0 and 5 leave the three editors empty, so a partial
    // grid cannot look finished.
    const bool any = values[0] != 0 && values[1] != 0 && values[2] != 0;
    for (int i = 0; i < 3; ++i) {
        writeEditor(count_[size_t(i)], any ? QString::number(values[i]) : QString());
        validateBlockCountEditor(count_[size_t(i)], count_[size_t(i)]->text());
    }
}

void WizardModelInfo::clearBlockCounts()
{
    for (QLineEdit* c : count_) {
        writeEditor(c, QString());
        // writeEditor() suppresses the slots, so the empty count has to be marked here; the mark
        // is what keeps the page from being complete.
        validateBlockCountEditor(c, QString());
    }
}

void WizardModelInfo::validateRotationEditor(QLineEdit* editor, const QString& text)
{
    bool number = false;
    text.toDouble(&number);
    if (!number)
        number = readNumber(text).has_value();
    mark(editor, number && !accepts(validation_, RegExpValidation::SignedNumber, text));
    updateComplete();
}

void WizardModelInfo::validateOriginEditor(QLineEdit* editor, const QString& text)
{
    // mark() must come before updateComplete(), which reads the style sheet it sets. The other
    // validators follow the same order.
    mark(editor, text.isEmpty() || !accepts(validation_, RegExpValidation::SignedNumber, text));
    updateComplete();
}

void WizardModelInfo::validateDimensionEditor(QLineEdit* editor, const QString& text)
{
    bool invalid = text.isEmpty() || !accepts(validation_, RegExpValidation::PositiveNumber, text);
    if (!invalid) {
        bool ok = false;
        const double value = normalizeNumberText(text).toDouble(&ok);
        // The limit itself is refused: 0.5 is marked, 0.6 passes. The number is read from the
        // normalised text because a grouped one does not convert.
        invalid = !ok || value <= 0.5;
    }
    mark(editor, invalid);
    updateComplete();
}

void WizardModelInfo::validateBlockCountEditor(QLineEdit* editor, const QString& text)
{
    bool invalid = text.isEmpty() || !accepts(validation_, RegExpValidation::PositiveNumber, text);
    if (!invalid) {
        bool ok = false;
        const qulonglong value = formatIntegerText(text).toULongLong(&ok, 10);
        invalid = !ok || value < 1;
    }
    mark(editor, invalid);
    // This validator can only take completeness away. Callers that may have made the page complete
    // call updateComplete() afterwards.
    if (invalid && complete_) {
        complete_ = false;
        emit completeChanged();
    }
}

void WizardModelInfo::applyGridEdit(const QString& text, GridCheckKind kind,
                                    const std::function<void(oldb::GridInfo&, double)>& set)
{
    bool ok = false;
    // A text that does not convert, such as a lone minus sign, leaves the grid at its last value
    // and starts no check.
    const double value = text.toDouble(&ok);
    if (ok && grid_) {
        oldb::GridInfo info = grid_->getInfo();
        set(info, value);
        setGridInfo(info);
        // Each keystroke is an edit: typing "12" starts a check for 1, then stops it and checks 12
        // instead.
        if (!manual_)
            startCheck(kind);
    }
}

void WizardModelInfo::on_leRz_textChanged(const QString& text)
{
    if (writing_)
        return;
    applyGridEdit(text, GridCheckKind::Rotation, [](oldb::GridInfo& info, double value) { info.azimuth = value; });
    // Validation follows the edit: if a check was started, checking_ is already set and
    // updateComplete() keeps the page incomplete until the answer is in.
    validateRotationEditor(leRz_, text);
}

void WizardModelInfo::originEdited(int axis, const QString& text)
{
    if (writing_)
        return;
    applyGridEdit(text, GridCheckKind::Origin,
                  [axis](oldb::GridInfo& info, double value) { axisOf(info.origins, axis) = value; });
    validateOriginEditor(origin_[size_t(axis)], text);
}

void WizardModelInfo::dimensionEdited(int axis, const QString& text)
{
    if (writing_)
        return;
    applyGridEdit(text, GridCheckKind::Size,
                  [axis](oldb::GridInfo& info, double value) { axisOf(info.spacings, axis) = value; });
    validateDimensionEditor(spacing_[size_t(axis)], text);
}

// Qt finds these slots by their names; the axis numbers match the order of the editor arrays: 0
// for x, 1 for y, 2 for z.
void WizardModelInfo::on_leOx_textChanged(const QString& text) { originEdited(0, text); }
void WizardModelInfo::on_leOy_textChanged(const QString& text) { originEdited(1, text); }
void WizardModelInfo::on_leOz_textChanged(const QString& text) { originEdited(2, text); }
void WizardModelInfo::on_leDx_textChanged(const QString& text) { dimensionEdited(0, text); }
void WizardModelInfo::on_leDy_textChanged(const QString& text) { dimensionEdited(1, text); }
void WizardModelInfo::on_leDz_textChanged(const QString& text) { dimensionEdited(2, text); }

void WizardModelInfo::countEdited(int axis, const QString& text)
{
    if (writing_)
        return;
    // A typed count is not written to grid_ here. validatePage() reads it from the editor when the
    // page is left.
    validateBlockCountEditor(count_[size_t(axis)], text);
    updateComplete();
}

void WizardModelInfo::on_leNx_textChanged(const QString& text) { countEdited(0, text); }
void WizardModelInfo::on_leNy_textChanged(const QString& text) { countEdited(1, text); }
void WizardModelInfo::on_leNz_textChanged(const QString& text) { countEdited(2, text); }

void WizardModelInfo::updateComplete()
{
    // Complete means a grid, no check in progress and no marked editor. The search covers every
    // QLineEdit on the page, so one added later counts as well.
    bool complete = grid_ != nullptr && !checking_;
    for (QLineEdit* editor : findChildren<QLineEdit*>())
        if (!editor->styleSheet().isEmpty())
            complete = false;
    complete_ = complete;
    // Sent even if the value is unchanged; the wizard reads isComplete() again and sets its
    // buttons.
    emit completeChanged();
}

bool WizardModelInfo::isComplete() const
{
    return complete_;
}

bool WizardModelInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        // The grouped form of a number does not convert: no edit while reformatting.
        const bool was = writing_;
        writing_ = true;
        reformatNumberEdit(edit, event);
        // Puts back the earlier value instead of false, since the event may arrive while the page
        // itself is writing.
        writing_ = was;
    }
    return QWizardPage::eventFilter(watched, event);
}

bool WizardModelInfo::validatePage()
{
    // The state is worked out again here, because Next may be pressed while an editor has just
    // been changed.
    updateComplete();
    if (!complete_) {
        // writing_ is not set, so clearing a filled count runs through countEdited(), which marks
        // it as missing.
        for (QLineEdit* c : count_)
            c->clear();
        return false;
    }
    const auto number = [](QLineEdit* editor) {
        bool ok = false;
        // Editors can hold the grouped form, so the text is normalised before it is converted; a
        // text that still fails counts as 0.
        const double value = normalizeNumberText(editor->text()).toDouble(&ok);
        return ok ? value : 0.0;
    };
    const auto count = [](QLineEdit* editor) {
        bool ok = false;
        const uint value = normalizeNumberText(editor->text()).toUInt(&ok, 10);
        return ok ? size_t(value) : size_t(0);
    };
    oldb::GridInfo info;
    try {
        // Supplies whatever else the info carries; sizes, origins, spacings and azimuth are all
        // overwritten below.
        info = grid_->getInfo();
    } catch (...) {
        info = oldb::GridInfo();
    }
    info.sizes = {count(count_[0]), count(count_[1]), count(count_[2])};
    // The editors' texts are what is handed on, not the doubles in grid_: a spacing inferred as
    // 3.33333333 leaves the page as 3.333333, just as it was shown.
    info.origins = {number(origin_[0]), number(origin_[1]), number(origin_[2])};
    info.spacings = {number(spacing_[0]), number(spacing_[1]), number(spacing_[2])};
    info.azimuth = number(leRz_);
    setGridInfo(info);

    // The fields go out before the grid. The vector is a copy, so the page keeps its own list,
    // while the variables in it are shared.
    emit sendParserCsv(std::vector<std::shared_ptr<oldb::IVariable>>(fields_));
    emit sendModelInfo(grid_);
    return true;
}

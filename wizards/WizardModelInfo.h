#pragma once
// Page 3 of the new-project wizard: the geometry of the regular block grid (rotation,
// origin, block dimensions, block counts), inferred from the coordinate fields or typed.

#include "oldb/IGrid.h"
#include "oldb/IVariable.h"
#include "oldb/Types.h"

#include <QFutureWatcher>
#include <QString>
#include <QWizardPage>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class RegExpValidation;

/// What one check of the grid against the coordinates asks for. Every kind first tests
/// the fit and sizes the grid; a rotation of exactly 0 that does not fit re-derives the
/// origins, an origin that does not fit re-derives the dimensions. Kinds are bits: one
/// check may do what several edits asked for.
enum class GridCheckKind : unsigned { Infer = 1, Size = 2, Rotation = 4, Origin = 8 };
using GridChecks = unsigned;
inline GridChecks checkBit(GridCheckKind kind) { return static_cast<GridChecks>(kind); }

/// The answer of one grid check, computed on a pool thread.
struct GridCheckOutcome {
    bool fits = false;             ///< the grid fits the coordinates; sizes are derived
    bool inferred = false;         ///< Infer only: a grid could be inferred at all
    bool originsDerived = false;
    bool spacingsDerived = false;
    bool cancelled = false;
    oldb::GridInfo info;           ///< the grid as checked, with what was derived
    QString error;                 ///< the library's message when a call raised
    qint64 rowOff = -1;            ///< the first row (from 0) the grid does not fit, or none
    /// What the planner should check: the row the grid does not fit (or that has no
    /// coordinates), or a coarser spacing most rows follow; empty when all is well.
    QString note;
};

/// Runs one check; blocking, for a pool thread. `aborted` is polled by the long calls.
/// Never throws: a raised error makes the grid not fit (or not inferable).
GridCheckOutcome runGridCheck(GridChecks checks, const oldb::Vector3v& coordinates, oldb::GridInfo info,
                              std::function<bool()> aborted);
inline GridCheckOutcome runGridCheck(GridCheckKind kind, const oldb::Vector3v& coordinates, oldb::GridInfo info,
                                     std::function<bool()> aborted)
{
    return runGridCheck(checkBit(kind), coordinates, info, std::move(aborted));
}

/// Finds the coordinate fields among the typed fields and has the library infer the
/// grid; the user may correct rotation, origin and dimensions, after which the grid is
/// checked again and the block counts derived. Every check runs off the GUI thread; an
/// edit during a check restarts it with the newest values, and the page stays
/// incomplete until the last check has answered. When no grid can be inferred, every
/// value is typed by hand.
class WizardModelInfo : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardModelInfo(QWidget* parent = nullptr);
    /// Stops a running check; it holds only its own copies.
    ~WizardModelInfo() override;

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The grid as the page holds it; empty before the page was initialised.
    std::shared_ptr<oldb::IGrid> grid() const { return grid_; }
    bool isManual() const { return manual_; }
    /// True while a check of the grid runs or waits to run.
    bool isChecking() const { return checking_; }
    /// The note under the editors (see GridCheckOutcome::note); empty when none is shown.
    QString note() const;

public slots:
    void setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields);
    void validateRotationEditor(QLineEdit* editor, const QString& text);
    void validateOriginEditor(QLineEdit* editor, const QString& text);
    void validateDimensionEditor(QLineEdit* editor, const QString& text);
    void validateBlockCountEditor(QLineEdit* editor, const QString& text);
    void on_leRz_textChanged(const QString& text);
    void on_leOx_textChanged(const QString& text);
    void on_leOy_textChanged(const QString& text);
    void on_leOz_textChanged(const QString& text);
    void on_leDx_textChanged(const QString& text);
    void on_leDy_textChanged(const QString& text);
    void on_leDz_textChanged(const QString& text);
    void on_leNx_textChanged(const QString& text);
    void on_leNy_textChanged(const QString& text);
    void on_leNz_textChanged(const QString& text);

signals:
    void sendParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields);
    void sendModelInfo(std::shared_ptr<oldb::IGrid> grid);

private:
    void buildForm();
    bool findCoordinates();
    void startCheck(GridCheckKind kind);
    void launchCheck();
    void checkFinished();
    void startManualEntry(const QString& reason);
    void showNote(const QString& text);
    void setGridInfo(const oldb::GridInfo& info);
    /// Writes a typed grid value through `set` and checks the grid again unless it is
    /// entered by hand; text that is no number leaves the grid as it is.
    void applyGridEdit(const QString& text, GridCheckKind kind,
                       const std::function<void(oldb::GridInfo&, double)>& set);
    void originEdited(int axis, const QString& text);
    void dimensionEdited(int axis, const QString& text);
    void countEdited(int axis, const QString& text);
    void showSpacings();
    void showOrigins();
    void showBlockCounts();
    void clearBlockCounts();
    void writeEditor(QLineEdit* editor, const QString& text);
    void updateComplete();
    void setChecking(bool checking);

    std::vector<std::shared_ptr<oldb::IVariable>> fields_;
    int xIndex_ = -1;
    int yIndex_ = -1;
    int zIndex_ = -1;
    oldb::Vector3v coordinates_;
    std::shared_ptr<oldb::IGrid> grid_;
    bool complete_ = false;
    bool manual_ = false;
    bool writing_ = false;  ///< the page writes editors: no edit handling

    // The running check, and the one that waits for it to stop.
    QFutureWatcher<GridCheckOutcome> checkWatcher_;
    std::shared_ptr<std::atomic<bool>> checkAbort_;
    bool checking_ = false;
    bool restartPending_ = false;
    /// What the edits since the last answered check asked for; a check that is dropped
    /// for a newer one leaves its part here, so no edit's re-derivation is lost.
    GridChecks pendingChecks_ = 0;
    std::shared_ptr<const std::atomic<bool>> cancelToken_;

    RegExpValidation* validation_ = nullptr;
    QLineEdit* leRz_ = nullptr;
    std::array<QLineEdit*, 3> origin_{};
    std::array<QLineEdit*, 3> spacing_{};
    std::array<QLineEdit*, 3> count_{};
    QWidget* editors_ = nullptr;
    QLabel* checkLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QProgressBar* checkBar_ = nullptr;
};

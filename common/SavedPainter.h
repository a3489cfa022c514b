#pragma once
// A painter's save and restore, paired on every way out of a paint.

#include <QPainter>

class SavedPainter {
public:
    explicit SavedPainter(QPainter* painter) : painter_(painter) { painter_->save(); }
    ~SavedPainter() { painter_->restore(); }
    SavedPainter(const SavedPainter&) = delete;
    SavedPainter& operator=(const SavedPainter&) = delete;

private:
    QPainter* painter_;
};

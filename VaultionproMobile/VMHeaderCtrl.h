// The file list's header: columns no narrower than 15 pixels, and the fit
// that shares the header's width equally among the columns after they were
// built again.
#pragma once

#include <QHeaderView>

class CVMHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int kMinColumnWidth = 15;

    explicit CVMHeaderCtrl(QWidget* parent = nullptr);
    ~CVMHeaderCtrl() override;

    // Each column gets the header's width divided by their number, when that
    // is more than the least width; otherwise the widths stay.
    void FitColumns();
};

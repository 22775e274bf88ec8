#include "VaultionproMobile/VaultionproMobileView.h"

#include "VaultionproMobile/VaultionproMobileDoc.h"

CVaultionproMobileView::CVaultionproMobileView(QWidget* parent) : CVmView(parent) {}

CVaultionproMobileView::~CVaultionproMobileView() = default;

CVaultionproMobileDoc* CVaultionproMobileView::GetDocument() const
{
    return static_cast<CVaultionproMobileDoc*>(CVmView::GetDocument());
}

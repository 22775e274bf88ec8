/*
 * Holds only the constructor and destructor; the view's hooks default inline to doing nothing.
 */
#include "VaultionproMobile/framework/VmView.h"

CVmView::CVmView(QWidget* parent) : QWidget(parent) {}

CVmView::~CVmView() = default;

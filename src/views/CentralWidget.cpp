/*
 * Lays out the main window's central area and shows its message boxes. m_pages holds the pages in
 * tab order with the console tab first, so tab i always names m_pages[i]. The overview is kept out
 * of m_pages; while it is placed, its tab is the one after theirs. A single page sits alone in the
 * grid, and two or more sit in the stack under the tab bar. Each change to the pages runs
 * _placeOverview before _arrange, so the overview's tab is already in place or gone when _arrange
 * decides whether the tab bar shows.
 */
#include "CentralWidget.h"

#include "ErrorInfo.h"
#include "console_views/ConsoleTab.h"

#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>

namespace {

const QString APPLICATION_ICON = QStringLiteral(":/tavrin-icon");

// The box is parented to the caller and deletes itself once closed, so callers show it and keep no
// pointer.
QMessageBox *messageBox(
    QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setWindowIcon(QIcon(APPLICATION_ICON));
    box->setIcon(icon);
    box->setText(text);
    return box;
}

} // namespace

CentralWidget::CentralWidget(QWidget *parent)
    : QWidget(parent)
    , console_tab(new ConsoleTab(this))
    , tab_bar(new QTabBar(this))
    , page_stack(new QStackedWidget(this))
{
    tab_bar->setAutoHide(true);
    tab_bar->setExpanding(false);
    tab_bar->setDocumentMode(true);
    // Both stay hidden and out of the layout until a second page arrives.
    tab_bar->hide();
    page_stack->hide();
    auto *layout = new QGridLayout(this);
    layout->addWidget(console_tab, 0, 0);
    m_pages.append(console_tab);
    m_alone = console_tab;
    // An empty tab for the console keeps tab 0 matched to m_pages[0]. It is not seen while the
    // console is alone.
    tab_bar->addTab({});
    connect(tab_bar, &QTabBar::currentChanged, this, &CentralWidget::_showTab);
}

void CentralWidget::addPage(QWidget *page, const QString &label)
{
    m_pages.append(page);
    page_stack->addWidget(page);
    // Inserting at the new page's index puts its tab before the overview's tab, which stays last.
    // Example: the console and A with the overview placed have tabs 0, 1 and 2; adding B inserts
    // at 2 and pushes the overview to 3.
    tab_bar->insertTab(static_cast<int>(m_pages.size()) - 1, label);
    _placeOverview();
    _arrange();
}

void CentralWidget::removePage(QWidget *page)
{
    const int tab = _tabOf(page);
    if (tab < 0)
        return;
    m_pages.removeAt(tab);
    tab_bar->removeTab(tab);
    // A page that is shown alone is not in the stack, so this does nothing for it, and _arrange
    // hides it.
    page_stack->removeWidget(page);
    page->hide();
    _placeOverview();
    _arrange();
}

bool CentralWidget::hasPage(QWidget *page) const
{
    return m_pages.contains(page);
}

void CentralWidget::setPageLabel(QWidget *page, const QString &label, const QString &tip)
{
    const int tab = _tabOf(page);
    if (tab < 0)
        return;
    tab_bar->setTabText(tab, label);
    tab_bar->setTabToolTip(tab, tip);
}

QString CentralWidget::pageLabel(QWidget *page) const
{
    const int tab = _tabOf(page);
    return tab < 0 ? QString() : tab_bar->tabText(tab);
}

QList<QWidget *> CentralWidget::pages() const
{
    return m_pages;
}

void CentralWidget::setCurrentPage(QWidget *page)
{
    // The overview is not in m_pages, so it is matched to the last tab.
    const int tab = page == m_overview && m_overview ? tab_bar->count() - 1 : _tabOf(page);
    if (tab >= 0)
        tab_bar->setCurrentIndex(tab);
}

QWidget *CentralWidget::currentPage() const
{
    // A lone page is out of the stack, so the stack's current widget would not name it.
    return m_alone ? m_alone : page_stack->currentWidget();
}

void CentralWidget::setOverview(QWidget *overview, const QString &label)
{
    if (m_overview && page_stack->indexOf(m_overview) >= 0) {
        tab_bar->removeTab(tab_bar->count() - 1);
        page_stack->removeWidget(m_overview);
    }
    m_overview = overview;
    m_overview_label = label;
    _placeOverview();
}

int CentralWidget::_tabOf(QWidget *page) const
{
    return static_cast<int>(m_pages.indexOf(page));
}

void CentralWidget::_placeOverview()
{
    if (!m_overview)
        return;
    // Example: the console and one detector page make two pages, so the overview gets its tab.
    // Removing either page takes the tab away again.
    const bool wanted = m_pages.size() >= 2;
    const bool placed = page_stack->indexOf(m_overview) >= 0;
    if (!wanted && !placed) {
        // Out of the stack it would lie over the detector's page.
        m_overview->hide();
        return;
    }
    if (wanted == placed)
        return;
    if (wanted) {
        page_stack->addWidget(m_overview);
        tab_bar->addTab(m_overview_label);
        return;
    }
    tab_bar->removeTab(tab_bar->count() - 1);
    page_stack->removeWidget(m_overview);
    m_overview->hide();
}

// One page fills the widget alone, the only item of its layout, as the plain console
// does; from two on, the tab bar above the stack of pages chooses among them.
void CentralWidget::_arrange()
{
    // This is non-null only for exactly one page; with none or several, the stack arrangement is
    // used.
    QWidget *const alone = m_pages.size() == 1 ? m_pages.first() : nullptr;
    // Nothing changes when the same page stays alone, or when no page is alone and the stack is
    // already showing.
    if (alone == m_alone && (alone || page_stack->isVisibleTo(this)))
        return;
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (m_alone) {
        grid->removeWidget(m_alone);
        // A page that stops being alone joins the stack. A page that has left m_pages is hidden
        // instead, because it now belongs to no layout.
        if (m_pages.contains(m_alone))
            page_stack->addWidget(m_alone);
        else
            m_alone->hide();
    } else {
        grid->removeWidget(tab_bar);
        grid->removeWidget(page_stack);
        tab_bar->hide();
        page_stack->hide();
    }
    m_alone = alone;
    if (alone) {
        page_stack->removeWidget(alone);
        grid->addWidget(alone, 0, 0);
        alone->show();
        return;
    }
    grid->addWidget(tab_bar, 0, 0);
    grid->addWidget(page_stack, 1, 0);
    tab_bar->setVisible(tab_bar->count() > 1);
    page_stack->show();
    // The stack's order differs from the tabs' order, since a page that was alone joins the stack
    // last. The shown page is therefore found through the tab index, not by its position in the
    // stack.
    if (QWidget *shown = _pageAt(tab_bar->currentIndex()))
        page_stack->setCurrentWidget(shown);
}

QWidget *CentralWidget::_pageAt(int index) const
{
    if (index < 0)
        return nullptr;
    return index < m_pages.size() ? m_pages.at(index) : m_overview;
}

void CentralWidget::_showTab(int index)
{
    QWidget *page = _pageAt(index);
    // While one page is alone the tab bar is hidden and its changes are ignored. The signal is
    // sent only when another page comes to the front.
    if (m_alone || !page || page_stack->currentWidget() == page)
        return;
    page_stack->setCurrentWidget(page);
    emit current_page_changed(page);
}

void CentralWidget::showErrorDialog(
    const QString &error_type, const QString &error_message, const QStringList &full_traceback)
{
    QMessageBox *box = messageBox(this, QMessageBox::Critical, error_type, error_message);
    if (!full_traceback.isEmpty())
        box->setDetailedText(full_traceback.join(QString()));
    box->show();
}

void CentralWidget::showErrorDialog(const ErrorInfo &error)
{
    showErrorDialog(error.kind(), error.message(), error.trace());
}

void CentralWidget::showWarningDialog(const QString &warning_message, const QString &title)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Warning") : title;
    messageBox(this, QMessageBox::Warning, shownTitle, warning_message)->show();
}

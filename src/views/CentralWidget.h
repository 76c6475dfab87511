#pragma once

#include <QStringList>
#include <QWidget>

class ConsoleTab;
class ErrorInfo;
class QStackedWidget;
class QTabBar;

// The main window's central widget: the console tab, and the message boxes through
// which the window reports errors and warnings. Each box is shown without waiting
// for it and deletes itself when closed.
//
// With several detectors each has a page of its own, chosen through a tab bar; with
// one page there is no tab bar and the page fills the widget as the console tab
// alone does. One further page (all detectors together) comes last, and only while
// there are at least two detector pages.
class CentralWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CentralWidget(QWidget *parent = nullptr);

    // A detector's page, last but before the overview; the page is not owned.
    void addPage(QWidget *page, const QString &label);
    // Takes the page out; it is shown nowhere afterwards, and not deleted.
    void removePage(QWidget *page);
    bool hasPage(QWidget *page) const;
    void setPageLabel(QWidget *page, const QString &label, const QString &tip = {});
    QString pageLabel(QWidget *page) const;
    // The detector pages in the order of their tabs.
    QList<QWidget *> pages() const;
    void setCurrentPage(QWidget *page);
    QWidget *currentPage() const;
    // The overview page and its tab's label.
    void setOverview(QWidget *overview, const QString &label);

    // The trace lines, when given, fill the box's details, joined as they are.
    void showErrorDialog(const QString &error_type, const QString &error_message,
        const QStringList &full_traceback = {});
    void showErrorDialog(const ErrorInfo &error);
    // Without a title the box is called "Warning".
    void showWarningDialog(const QString &warning_message, const QString &title = {});

    ConsoleTab *const console_tab;
    QTabBar *const tab_bar;
    QStackedWidget *const page_stack;

signals:
    // Another page is shown (the overview included).
    void current_page_changed(QWidget *page);

private:
    int _tabOf(QWidget *page) const;
    void _placeOverview();
    void _arrange();
    QWidget *_pageAt(int index) const;
    void _showTab(int index);

    QList<QWidget *> m_pages;
    QWidget *m_overview = nullptr;
    // The one page shown without a tab bar, while there is only one.
    QWidget *m_alone = nullptr;
    QString m_overview_label;
};

#include "ChartToolParts.h"

#include "ChartPanel.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "Main.h"
#include "ToolForm.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace charttool {

QToolBar* ToolBar(QWidget* form, QAction** update, QAction** copy, QAction** options, QAction** help) {
    auto* bar = new QToolBar(form);
    *update = bar->addAction(QObject::tr("Update"));
    *copy = bar->addAction(QObject::tr("Copy"));
    (*copy)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    *options = bar->addAction(QObject::tr("Options..."));
    *help = bar->addAction(QObject::tr("Help..."));
    (*help)->setShortcut(QKeySequence(Qt::Key_F1));
    for (QAction* a : {*copy, *help})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    form->addActions({*copy, *help});
    return bar;
}

QAction* WireActions(QWidget* form, TChartPanel* graph, QToolBar* bar, QAction* update, QAction* copy,
                     QAction* options, QAction* help, const QString& optionsTitle, int helpContext,
                     std::function<void()> onUpdate) {
    auto* toolbar = new QAction(QObject::tr("Toolbar"), form);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    graph->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(graph, &QWidget::customContextMenuRequested, form, [=](const QPoint& pos) {
        QMenu menu(form);
        menu.addActions({update, copy, toolbar, options, help});
        menu.exec(graph->mapToGlobal(pos));
    });
    QObject::connect(update, &QAction::triggered, form,
                     [form, onUpdate = std::move(onUpdate)] { RunGuarded(form, onUpdate); });
    QObject::connect(copy, &QAction::triggered, graph, [graph] { graph->CopyToClipboard(); });
    QObject::connect(options, &QAction::triggered, graph,
                     [graph, optionsTitle] { graph->ShowOptions(optionsTitle); });
    QObject::connect(help, &QAction::triggered, form,
                     [helpContext] { TToolFormBase::ShowHelpTopic(helpContext); });
    QObject::connect(toolbar, &QAction::toggled, bar, &QWidget::setVisible);
    return toolbar;
}

void NotifyActive(QWidget* widget, TToolFormBase* form, std::uint16_t code, bool guarded) {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    if (guarded)
        RunGuarded(widget, [&] { form->ImageNotify({code, c, 0, 0}); });
    else
        form->ImageNotify({code, c, 0, 0});
}

} // namespace charttool

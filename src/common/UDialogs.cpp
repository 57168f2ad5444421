/*
 * Routes every box through one replaceable service. Dialogs() picks the installed service, or the
 * built-in scripted one when none is set. ShowMessage logs the text before the box and the answer
 * after it. The scripted service records each box and gives the queued answers in order.
 */
#include "UDialogs.h"

#include "ULog.h"
#include "UUserWait.h"

#include <QStringList>

namespace {

// Created on first use and kept for the run, so SetDialogService(nullptr) always leaves a service
// to return to.
TScriptedDialogService& BuiltIn() {
    static TScriptedDialogService service;
    return service;
}

IDialogService* g_service = nullptr;

} // namespace

IDialogService& Dialogs() {
    return g_service ? *g_service : BuiltIn();
}

IDialogService* SetDialogService(IDialogService* service) {
    IDialogService* previous = g_service;
    g_service = service;
    return previous;
}

TMsgResult ShowMessage(const QString& text, TMsgKind kind) {
    // Indexed by the enum's value, so this order must match the declaration order of TMsgKind.
    static const char* const names[] = {"error", "information", "confirmation", "question"};
    LogLine(QStringLiteral("message"),
            QLatin1String(names[int(kind)]) + QStringLiteral(": ") + text);
    TMsgResult result;
    {
        // The wait object lives only while the box is up; the answer is logged after it is gone.
        TUserWait wait;
        result = Dialogs().MessageBox(text, kind);
    }
    // Only boxes that ask something log an answer; any result other than Yes or No is logged as
    // cancel.
    if (kind == TMsgKind::Confirmation || kind == TMsgKind::Question)
        LogLine(QStringLiteral("message"), result == TMsgResult::Yes ? QStringLiteral("answer: yes")
                                           : result == TMsgResult::No
                                               ? QStringLiteral("answer: no")
                                               : QStringLiteral("answer: cancel"));
    return result;
}

void ShowError(const QString& text) {
    ShowMessage(text, TMsgKind::Error);
}

void ShowInformation(const QString& text) {
    ShowMessage(text, TMsgKind::Information);
}

bool Confirm(const QString& text) {
    return ShowMessage(text, TMsgKind::Confirmation) == TMsgResult::Yes;
}

TMsgResult TScriptedDialogService::MessageBox(const QString& text, TMsgKind kind) {
    TRecord r;
    r.Type = TRecord::Box::Message;
    r.Kind = kind;
    r.Text = text;
    m_records.append(r);
    // Answers are taken first in, first out. With an empty queue, questions get
    // DefaultConfirmation (No unless changed) and every other box gets Ok.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return kind == TMsgKind::Confirmation || kind == TMsgKind::Question ? DefaultConfirmation
                                                                        : TMsgResult::Ok;
}

std::optional<QString> TScriptedDialogService::InputBox(const QString& title, const QString& prompt,
                                                        const QString& value) {
    TRecord r;
    r.Type = TRecord::Box::Input;
    r.Title = title;
    r.Text = prompt;
    r.Value = value;
    m_records.append(r);
    // Input, save and open boxes all draw from this one queue, so tests queue answers in the order
    // the boxes appear; a queued nullopt answers as a cancel.
    if (!m_inputs.isEmpty())
        return m_inputs.takeFirst();
    return std::nullopt;
}

std::optional<QString> TScriptedDialogService::SaveFileName(const QString& title,
                                                            const QString& filter,
                                                            const QString& suggested) {
    TRecord r;
    r.Type = TRecord::Box::SaveFile;
    r.Title = title;
    r.Text = filter;
    r.Value = suggested;
    m_records.append(r);
    if (!m_inputs.isEmpty())
        return m_inputs.takeFirst();
    return std::nullopt;
}

std::optional<QString> TScriptedDialogService::OpenFileName(const QString& title,
                                                            const QString& filter) {
    TRecord r;
    r.Type = TRecord::Box::OpenFile;
    r.Title = title;
    r.Text = filter;
    m_records.append(r);
    if (!m_inputs.isEmpty())
        return m_inputs.takeFirst();
    return std::nullopt;
}

// Each record's Text is the message, the input prompt, or a file box's filter.
QStringList TScriptedDialogService::Texts() const {
    QStringList texts;
    for (const TRecord& r : m_records)
        texts.append(r.Text);
    return texts;
}

// DefaultConfirmation is left as it is.
void TScriptedDialogService::Clear() {
    m_records.clear();
    m_answers.clear();
    m_inputs.clear();
}

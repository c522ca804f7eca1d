#include "Confirmations.h"

#include "core/Languages.h"

namespace quillmere {

bool ConfirmWithTriple(IUserDialogs& dialogs, QWidget* parent, ConfirmationTriple& triple,
                       const QuestionRequest& request)
{
    if (triple.DontAsk)
        return triple.LastAnswer;
    QuestionRequest asked = request;
    asked.boxInitial = triple.BoxInitial;
    const QuestionReply reply = dialogs.AskQuestion(parent, asked);
    const bool yes = reply.answer == Answer::Yes;
    triple.DontAsk = reply.boxChecked;
    triple.BoxInitial = reply.boxChecked;
    triple.LastAnswer = yes;
    return yes;
}

bool ConfirmAction(IUserDialogs& dialogs, QWidget* parent, const Languages& languages,
                   ConfirmationTriple& triple, ConfirmationIndex question,
                   const PlaceholderList& placeholders)
{
    const ConfirmationTexts texts = kConfirmationTexts[question];
    QuestionRequest request;
    request.title = languages.GetLangTextWith(17, texts.titleKey, {});
    request.message = languages.GetLangTextWith(17, texts.textKey, placeholders);
    return ConfirmWithTriple(dialogs, parent, triple, request);
}

} // namespace quillmere

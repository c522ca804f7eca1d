#pragma once
// The twelve confirmation questions: asked through the question window unless the user ticked
// "don't display again", in which case the remembered answer is acted on. A No (or Cancel) with
// the box ticked is remembered as No, so a question the user declined never turns into a Yes.

#include "UserDialogs.h"
#include "core/Languages.h"
#include "core/Settings.h"

namespace quillmere {

class Languages;

// True to go on. The title and text come from the question's language texts; placeholders are
// applied to the text (file names and sizes, shown as plain text).
bool ConfirmAction(IUserDialogs& dialogs, QWidget* parent, const Languages& languages,
                   ConfirmationTriple& triple, ConfirmationIndex question,
                   const PlaceholderList& placeholders = {});

// The same with a triple and texts of the caller's own.
bool ConfirmWithTriple(IUserDialogs& dialogs, QWidget* parent, ConfirmationTriple& triple,
                       const QuestionRequest& request);

} // namespace quillmere

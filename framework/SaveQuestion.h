#pragma once

class QString;
class QWidget;

namespace SaveQuestion {

enum class Answer { kSave, kDiscard, kCancel };

/// Asks whether to save what `question` names before it is lost, with buttons of our own in
/// Japanese (保存, 破棄, キャンセル), since the standard ones would speak English. Closing the box
/// cancels.
Answer Ask(QWidget* parent, const QString& question);

} // namespace SaveQuestion

/*
 * Keeps the entries in a string list model and puts a selection model over that same model, so
 * list views and commands share one set of rows and one selection. Index arguments are checked
 * against count(): a read outside the list gives an empty string, and removals or swaps outside it
 * are ignored, while inserts outside it append. setEntries and clear drop the selection before
 * they replace the rows. selectInPlace raises a flag around select() so that handlers reacting to
 * the selection change can tell it apart.
 */
#include "playback/Playlist.h"

#include <utility>

namespace velumo {

// m_model is declared before m_selection, so the model already exists when the selection model is
// built over it.
Playlist::Playlist() : m_selection(&m_model) {}

QString Playlist::at(int index) const {
    if (index < 0 || index >= count())
        return {};
    return m_model.data(m_model.index(index), Qt::DisplayRole).toString();
}

void Playlist::setEntries(const QStringList& entries) {
    m_selection.clear();
    m_model.setStringList(entries);
}

void Playlist::append(const QStringList& entries) {
    if (entries.isEmpty())
        return;
    const int first = count();
    // All rows are inserted at once and then filled; e.g. with 3 entries and two appended, rows 3
    // and 4 are inserted and written.
    m_model.insertRows(first, static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        m_model.setData(m_model.index(first + i), entries.at(i), Qt::EditRole);
}

void Playlist::insert(int index, const QString& entry) {
    if (index < 0 || index > count())
        index = count();
    m_model.insertRows(index, 1);
    m_model.setData(m_model.index(index), entry, Qt::EditRole);
}

void Playlist::removeAt(int index) {
    if (index >= 0 && index < count())
        m_model.removeRows(index, 1);
}

void Playlist::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= count() || b >= count() || a == b)
        return;
    const QString ta = at(a);
    // The text of a is saved in ta first, because at(a) would read the overwritten value once b's
    // text is written there.
    m_model.setData(m_model.index(a), at(b), Qt::EditRole);
    m_model.setData(m_model.index(b), ta, Qt::EditRole);
}

void Playlist::clear() {
    m_selection.clear();
    m_model.setStringList({});
}

int Playlist::selectedIndex() const {
    const QModelIndexList rows = m_selection.selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Playlist::select(int index) {
    if (index < 0 || index >= count()) {
        m_selection.clear();
        return;
    }
    const QModelIndex mi = m_model.index(index);
    m_selection.setCurrentIndex(mi,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Playlist::selectInPlace(int index) {
    // The outer value is saved and restored, so a nested selectInPlace() does not lower the flag
    // while an outer one is still running.
    const bool outer = std::exchange(m_inPlace, true);
    select(index);
    m_inPlace = outer;
}

} // namespace velumo

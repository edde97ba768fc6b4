#pragma once

#include <QItemSelectionModel>
#include <QStringListModel>

namespace velumo {

// The playlist's entries, its single selection and the index of the playing
// entry. The list view shows model() with selectionModel(), so the user's
// own selection moves and the program's are one and the same. Entries are
// kept exactly as received.
class Playlist {
public:
    Playlist();

    QStringListModel* model() { return &m_model; }
    QItemSelectionModel* selectionModel() { return &m_selection; }

    int count() const { return m_model.rowCount(); }
    bool isEmpty() const { return count() == 0; }
    // Entry text; empty for an index outside the list.
    QString at(int index) const;
    QStringList entries() const { return m_model.stringList(); }

    void setEntries(const QStringList& entries);
    void append(const QStringList& entries);
    // Inserts `entry` before `index`; an index outside 0..count() appends.
    // The selection stays on the entry it was on.
    void insert(int index, const QString& entry);
    void removeAt(int index);
    void swap(int a, int b);
    void clear();

    // The selected index, -1 when nothing is selected.
    int selectedIndex() const;
    // Selects `index`; an index outside the list clears the selection.
    void select(int index);
    // Selects as select() does; the views keep their scroll positions.
    void selectInPlace(int index);
    // Whether the selection is being changed by selectInPlace().
    bool selectingInPlace() const { return m_inPlace; }

    // The index of the entry started last (the playing one); set by whoever
    // starts an entry, never moved by a change of the entries, so it may be
    // stale (outside the list).
    int playIndex() const { return m_playIndex; }
    void setPlayIndex(int index) { m_playIndex = index; }

private:
    QStringListModel m_model;
    QItemSelectionModel m_selection;
    bool m_inPlace = false;
    int m_playIndex = 0;
};

} // namespace velumo

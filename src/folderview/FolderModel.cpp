/*
 * Holds the results of a folder comparison as a tree for Qt views, filled in batches while the
 * walk runs. A listed batch goes through Prepare, which builds names and sort keys with a
 * per-thread collator and touches no model state. It then goes to Add, which hangs the batch under
 * its folder, looked up by path in fFolders, and inserts its rows in sorted order. Settled results
 * reach Settle by entry number through fByNumber. Each node counts its children's shown statuses,
 * from which setShown derives a both-sides folder's status and carries changes upward, while
 * fCounts keeps totals by each entry's own status.
 */
#include "folderview/FolderModel.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QStyle>
#include <algorithm>
#include <optional>

namespace FolderView {

using Folders::TEntry;
using Folders::TKind;

// One row of the tree. The root has no entry and owns the top-level rows. Children are kept in
// display order, and each child's row must equal its index in children, since indexOf builds
// indexes from row.
struct TFolderModel::TNode
{
    TNode *parent = nullptr;
    int row = 0;
    qsizetype number = -1;  // the entry's number in the walk
    std::vector<std::unique_ptr<TNode>> children;
    TEntry entry;
    QString name;       // for the eye: bytes that are not UTF-8 are replaced
    std::optional<QCollatorSortKey> key;  // the name's, in a file manager's order
    bool folder = false;  // sorts with the folders
    bool sums = false;    // a folder on both sides: shows the sum of its contents
    TRowStatus shown = TRowStatus::Same;
    // Indexed by TRowStatus. Add and setShown keep it in step with each child's shown, and
    // setShown reads it to work out a summing folder's status.
    std::array<int, kRowStatusCount> inside{};  // how many children show each status
};

namespace {

// A pending pair shows as Pending. Otherwise the TStatus is carried over by its number, so
// TRowStatus must list TStatus's values in the same order.
TRowStatus own(const TEntry &e)
{
    return e.pending ? TRowStatus::Pending : TRowStatus(int(e.status));
}

const char *kindWord(const Folders::TEntrySide &side)
{
    switch (side.kind) {
    case TKind::File: return "file";
    case TKind::Folder: return "folder";
    case TKind::Link: return "link";
    case TKind::Special: return Folders::SpecialKindWords(side.type);
    case TKind::None: break;
    }
    return "nothing";
}

QString sizeText(const Folders::TEntrySide &side)
{
    switch (side.kind) {
    case TKind::File: return QLocale().toString(side.size);
    case TKind::Link: return QStringLiteral("→ %1").arg(QString::fromUtf8(side.linkTarget));
    case TKind::Special: return QStringLiteral("special");
    default: return {};
    }
}

// Same, EqualByRule and anything else get an invalid colour, which data turns into no brush, so
// the view's default applies.
QColor statusColor(TRowStatus status)
{
    switch (status) {
    case TRowStatus::Differs:
    case TRowStatus::DiffersBinary: return QColor(0xB0, 0x20, 0x20);
    case TRowStatus::OnlyLeft: return QColor(0x20, 0x40, 0xB0);
    case TRowStatus::OnlyRight: return QColor(0x10, 0x80, 0x30);
    case TRowStatus::KindMismatch:
    case TRowStatus::Unreadable: return QColor(0xB0, 0x60, 0x00);
    case TRowStatus::Pending: return QColor(0x80, 0x80, 0x80);
    default: return {};
    }
}

} // namespace

QString StatusWords(TRowStatus status)
{
    switch (status) {
    case TRowStatus::Same: return QStringLiteral("same");
    case TRowStatus::EqualByRule: return QStringLiteral("equal by rule");
    case TRowStatus::Differs: return QStringLiteral("differs");
    case TRowStatus::DiffersBinary: return QStringLiteral("differs (binary)");
    case TRowStatus::OnlyLeft: return QStringLiteral("only left");
    case TRowStatus::OnlyRight: return QStringLiteral("only right");
    case TRowStatus::KindMismatch: return QStringLiteral("kinds differ");
    case TRowStatus::Unreadable: return QStringLiteral("cannot be read");
    case TRowStatus::Pending: return QStringLiteral("comparing…");
    }
    return {};
}

namespace {
// A file manager's order: numbers by value, letters without regard to case.
// The C locale's collation knows no numbers; English stands in for it.
QCollator nameOrder()
{
    // QLocale() is the default locale. Under C, English with numeric mode stands in, so "file2"
    // sorts before "file10".
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
} // namespace

TFolderModel::TFolderModel(QObject *parent)
    : QAbstractItemModel(parent), fRoot(std::make_unique<TNode>())
{
    fRoot->sums = true;
}

TFolderModel::~TFolderModel() = default;

void TFolderModel::Clear()
{
    beginResetModel();
    // A new root drops every node at once. fByNumber and fFolders hold raw pointers into the old
    // tree, so they must be emptied within the same reset.
    fRoot = std::make_unique<TNode>();
    fRoot->sums = true;
    fByNumber.clear();
    fFolders.clear();
    fCounts = {};
    endResetModel();
}

bool TFolderModel::before(const TNode &a, const TNode &b) const
{
    // Folders on either side come first, then collation order. Byte paths break ties between names
    // the collator treats as equal, such as "A.txt" and "a.txt", so the order is total. Both nodes
    // must have key set, which Add does for every node it makes.
    if (a.folder != b.folder)
        return a.folder;
    if (const int c = a.key->compare(*b.key))
        return c < 0;
    return a.entry.path < b.entry.path;  // names that read alike
}

TFolderModel::TListed TFolderModel::Prepare(qsizetype first, std::vector<TEntry> entries)
{
    // thread_local gives each thread that prepares batches its own collator, built once and never
    // shared between threads.
    thread_local const QCollator collator = nameOrder();
    TListed listed;
    listed.first = first;
    listed.names.reserve(entries.size());
    listed.keys.reserve(entries.size());
    for (const TEntry &e : entries) {
        // The last path part: for "a/b/c.txt", lastIndexOf gives 3 and mid(4) is "c.txt". For a
        // top-level "c.txt" it gives -1, and mid(0) is the whole path.
        listed.names.push_back(QString::fromUtf8(e.path.mid(e.path.lastIndexOf('/') + 1)));
        listed.keys.push_back(collator.sortKey(listed.names.back()));
    }
    listed.entries = std::move(entries);
    return listed;
}

void TFolderModel::Add(TListed listed)
{
    std::vector<TEntry> &entries = listed.entries;
    const qsizetype first = listed.first;
    // A batch that is empty, or whose names or keys do not match its entries in number, is dropped
    // as a whole.
    if (entries.empty() || listed.names.size() != entries.size() || listed.keys.size() != entries.size())
        return;
    const QByteArray &path = entries.front().path;
    const qsizetype slash = path.lastIndexOf('/');
    // All entries of a batch are children of one folder, so the first entry's folder part finds
    // the parent among the both-sides folders registered in fFolders.
    TNode *parent = slash < 0 ? fRoot.get() : fFolders.value(path.left(slash));
    if (!parent)
        return;  // the folder was cleared meanwhile
    // Grows with null slots. With first 10 and 3 entries, the table reaches at least 13 slots.
    // Numbers not yet added stay null, which Settle, Replace and IndexOf check for.
    if (fByNumber.size() < size_t(first + qsizetype(entries.size())))
        fByNumber.resize(size_t(first + qsizetype(entries.size())), nullptr);
    std::vector<std::unique_ptr<TNode>> nodes;
    nodes.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        auto n = std::make_unique<TNode>();
        n->parent = parent;
        n->entry = std::move(entries[i]);
        n->name = std::move(listed.names[i]);
        n->key = std::move(listed.keys[i]);
        // folder decides sorting when either side is a folder. sums is set only when both are, the
        // only case in which the walk lists the contents.
        n->folder = n->entry.sides[TSide::Left].kind == TKind::Folder || n->entry.sides[TSide::Right].kind == TKind::Folder;
        n->sums = n->entry.sides[TSide::Left].kind == TKind::Folder && n->entry.sides[TSide::Right].kind == TKind::Folder;
        n->shown = own(n->entry);
        if (n->sums) {
            // A summing folder starts as Same until its children arrive. Only a folder already
            // marked Unreadable keeps that status.
            n->shown = n->shown == TRowStatus::Unreadable ? n->shown : TRowStatus::Same;
            fFolders.insert(n->entry.path, n.get());
        }
        n->number = first + qsizetype(i);
        fByNumber[size_t(first) + i] = n.get();
        // The node is counted into the totals and into the parent's inside before insertion, so
        // the setShown(parent) below sees the new children.
        count(*n, 1);
        ++parent->inside[size_t(n->shown)];
        nodes.push_back(std::move(n));
    }
    insert(parent, std::move(nodes));
    setShown(parent);
}

void TFolderModel::insert(TNode *parent, std::vector<std::unique_ptr<TNode>> nodes)
{
    const QModelIndex at = indexOf(parent);
    auto &children = parent->children;
    auto less = [this](const std::unique_ptr<TNode> &a, const std::unique_ptr<TNode> &b) { return before(*a, *b); };
    if (children.empty()) {
        // The first entries of a folder come in one piece: one insertion.
        std::sort(nodes.begin(), nodes.end(), less);
        beginInsertRows(at, 0, int(nodes.size()) - 1);
        children = std::move(nodes);
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->row = int(i);
        endInsertRows();
        return;
    }
    for (auto &n : nodes) {
        // upper_bound places a node after any it compares equal with. Rows from pos onward shift
        // by one, so their row fields are renumbered before endInsertRows.
        const int pos = int(std::upper_bound(children.begin(), children.end(), n, less) - children.begin());
        beginInsertRows(at, pos, pos);
        children.insert(children.begin() + pos, std::move(n));
        for (size_t i = size_t(pos); i < children.size(); ++i)
            children[i]->row = int(i);
        endInsertRows();
    }
}

void TFolderModel::Settle(qsizetype index, Folders::TStatus status, const QString &reason)
{
    if (index < 0 || size_t(index) >= fByNumber.size() || !fByNumber[size_t(index)])
        return;
    TNode *n = fByNumber[size_t(index)];
    // The entry is taken out of the totals under its old status and put back under the new one.
    // setShown then moves the parent's inside count from the old shown status to the new.
    count(*n, -1);
    n->entry.status = status;
    n->entry.reason = reason;
    n->entry.pending = false;
    count(*n, 1);
    setShown(n);
}

void TFolderModel::Replace(qsizetype index, const TEntry &entry)
{
    if (index < 0 || size_t(index) >= fByNumber.size() || !fByNumber[size_t(index)])
        return;
    TNode *n = fByNumber[size_t(index)];
    count(*n, -1);
    n->entry.sides = entry.sides;
    n->entry.status = entry.status;
    n->entry.reason = entry.reason;
    n->entry.pending = false;
    count(*n, 1);
    setShown(n);
    // setShown signals only the name and status columns, and only when the shown status changed.
    // Sides, and so sizes and times, may have changed too, so the whole row is signalled.
    emit dataChanged(indexOf(n, 0), indexOf(n, ColumnCount - 1));
}

// Works out what a row shows and, when that changed, carries the change up
// through the folders that sum it.
void TFolderModel::setShown(TNode *n)
{
    while (n) {
        TRowStatus now = own(n->entry);
        // A summing folder's own status is ignored unless it is Unreadable; otherwise it follows
        // its children. Children that are EqualByRule and Pending give Pending. Adding one
        // OnlyLeft child, or any Unreadable child, makes the folder show Differs.
        if (n->sums && now != TRowStatus::Unreadable) {
            auto any = [n](TRowStatus s) { return n->inside[size_t(s)] > 0; };
            now = TRowStatus::Same;
            if (any(TRowStatus::EqualByRule))
                now = TRowStatus::EqualByRule;
            if (any(TRowStatus::Pending))
                now = TRowStatus::Pending;
            for (TRowStatus s : {TRowStatus::Differs, TRowStatus::DiffersBinary, TRowStatus::OnlyLeft,
                                 TRowStatus::OnlyRight, TRowStatus::KindMismatch, TRowStatus::Unreadable})
                if (any(s))
                    now = TRowStatus::Differs;
        }
        // The walk up stops at the first row whose shown status did not change, since its parent's
        // counts are then already right. The root's shown status is never changed, but its inside
        // counts are still updated by the previous pass.
        if (now == n->shown || n == fRoot.get())
            return;
        const TRowStatus was = n->shown;
        n->shown = now;
        emit dataChanged(indexOf(n, Name), indexOf(n, Status));
        // Moves up before adjusting the counts, because the counts to change are the parent's,
        // which the next pass reads.
        n = n->parent;
        --n->inside[size_t(was)];
        ++n->inside[size_t(now)];
    }
}

void TFolderModel::count(const TNode &n, qsizetype delta)
{
    // Summing folders are left out of the totals unless they are unreadable, so fCounts counts
    // files, links, special files and one-sided folders by their own status.
    const TRowStatus s = own(n.entry);
    if (!n.sums || s == TRowStatus::Unreadable)
        fCounts[size_t(s)] += delta;
}

const TEntry *TFolderModel::Entry(const QModelIndex &index) const
{
    const TNode *n = node(index);
    return n ? &n->entry : nullptr;
}

qsizetype TFolderModel::EntryNumber(const QModelIndex &index) const
{
    const TNode *n = node(index);
    return n ? n->number : -1;
}

QModelIndex TFolderModel::IndexOf(qsizetype entryNumber, int column) const
{
    // fByNumber holds null for numbers whose batch was not added, for example when its folder was
    // cleared.
    if (entryNumber < 0 || size_t(entryNumber) >= fByNumber.size() || !fByNumber[size_t(entryNumber)])
        return {};
    return indexOf(fByNumber[size_t(entryNumber)], column);
}

TRowStatus TFolderModel::RowStatus(const QModelIndex &index) const
{
    const TNode *n = node(index);
    return n ? n->shown : TRowStatus::Same;
}

TFolderModel::TNode *TFolderModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TNode *>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderModel::indexOf(const TNode *n, int column) const
{
    // The root maps to the invalid index, which Qt takes as the parent of the top-level rows.
    if (!n || n == fRoot.get())
        return {};
    return createIndex(n->row, column, const_cast<TNode *>(n));
}

QModelIndex TFolderModel::index(int row, int column, const QModelIndex &parent) const
{
    const TNode *p = parent.isValid() ? node(parent) : fRoot.get();
    if (row < 0 || size_t(row) >= p->children.size() || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex TFolderModel::parent(const QModelIndex &child) const
{
    const TNode *n = node(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int TFolderModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 carries children, as Qt tree views expect.
    if (parent.column() > 0)
        return 0;
    const TNode *p = parent.isValid() ? node(parent) : fRoot.get();
    return int(p->children.size());
}

int TFolderModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool TFolderModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TFolderModel::display(const TNode &n, int column) const
{
    const TEntry &e = n.entry;
    switch (column) {
    case Name: return n.name;
    case Status:
        // When the kinds differ, both are shown, such as "file / folder" or "fifo / file".
        if (n.shown == TRowStatus::KindMismatch)
            return QStringLiteral("%1 / %2").arg(QLatin1String(kindWord(e.sides[TSide::Left])),
                                                 QLatin1String(kindWord(e.sides[TSide::Right])));
        return StatusWords(n.shown);
    case LeftSize:
    case RightSize: return sizeText(e.sides[column == LeftSize ? TSide::Left : TSide::Right]);
    case LeftTime:
    case RightTime: {
        const Folders::TEntrySide &side = e.sides[column == LeftTime ? TSide::Left : TSide::Right];
        // No time is shown for a missing side or for one that could not be described.
        if (side.kind == TKind::None || !side.error.isEmpty())
            return {};
        return QDateTime::fromSecsSinceEpoch(side.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default: return {};
    }
}

QVariant TFolderModel::data(const QModelIndex &index, int role) const
{
    const TNode *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole: return display(*n, index.column());
    case kStatusRole: return int(n->shown);
    case Qt::ToolTipRole:
        // A reason, when there is one, wins over the path in every column.
        if (!n->entry.reason.isEmpty())
            return n->entry.reason;
        if (index.column() == Name)
            return QString::fromUtf8(n->entry.path);
        return {};
    case Qt::ForegroundRole: {
        const QColor c = statusColor(n->shown);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        if (index.column() == LeftSize || index.column() == RightSize)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::DecorationRole: {
        // Icons come from the widget style, which exists only under a QApplication; other
        // application types get no icon.
        if (index.column() != Name || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return {};
        const bool link = n->entry.sides[TSide::Left].kind == TKind::Link || n->entry.sides[TSide::Right].kind == TKind::Link;
        // A folder on either side takes the folder icon, even when the other side is a link.
        const size_t which = n->folder ? 0 : link ? 1 : 2;
        // Made once: a new icon from the style decodes its images again,
        // and the view asks for one per row it paints.
        if (fIcons[which].isNull()) {
            constexpr QStyle::StandardPixmap kIcons[] = {QStyle::SP_DirIcon, QStyle::SP_FileLinkIcon,
                                                         QStyle::SP_FileIcon};
            fIcons[which] = QApplication::style()->standardIcon(kIcons[which]);
        }
        return fIcons[which];
    }
    default: return {};
    }
}

QVariant TFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name: return QStringLiteral("Name");
    case Status: return QStringLiteral("Status");
    case LeftSize: return QStringLiteral("Left size");
    case LeftTime: return QStringLiteral("Left modified");
    case RightSize: return QStringLiteral("Right size");
    case RightTime: return QStringLiteral("Right modified");
    default: return {};
    }
}

} // namespace FolderView

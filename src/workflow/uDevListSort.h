#pragma once
// TDevListSortModel: the device list in the order the user chose with a click on a column header, over the
// list model, which keeps its rows in arrival order. Addresses sort by their numbers (10.1.0.9 before
// 10.1.0.10), names and versions naturally (V1.9 before V1.10), MACs as text, the first column by the
// selection flag and "Last seen" by time. Until a header is clicked the rows show in arrival order; equal
// keys keep arrival order.
#include <QSortFilterProxyModel>
#include <optional>

class TDevListModel;

// Compares texts the way people count: runs of digits by their value, the rest without regard to case.
// Negative, zero or positive.
int NaturalCompare(const QString& AsLeft, const QString& AsRight);
// An IPv4 address in dotted form as a number; nothing for another text.
std::optional<quint32> Ipv4Number(const QString& AsText);

class TDevListSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TDevListSortModel(TDevListModel* ASource, QObject* AOwner = nullptr);

    // The list model's row shown at AiShown, or -1; and back.
    int SourceRow(int AiShown) const;
    int ShownRow(int AiSource) const;

protected:
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override;
};

#pragma once
// Orders: one text sent to one module together with the state of its exchange.
#include "uParam.h"

#include <QQueue>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// State of an order's exchange.
enum TOrderStatus : quint8 {
    osUnExecuted = 0,       // made, or reset before queuing again
    osFailure = 1,          // the reply does not confirm the order
    osSuccess = 2,          // the reply confirms the order
    osWaitResult = 3,       // sent, waiting for the reply
    osRequestTimedOut = 4   // the resends are used up without a reply
};

// The kind of an order; code that dispatches on the kind compares against these, in this order.
enum TOrderClass : quint8 {
    ocQueryOrder = 0,    // TQueryOrder
    ocSaveOrder = 1,     // TSaveOrder
    ocManagerOrder = 2,  // TManagerOrder
    ocSearchOrder = 3    // TSearchOrder
};

class TOrder;
class TQueryOrder;
class TSaveOrder;

// A device's send queue: first in, first out; it only refers to orders that the device's TOrders owns.
using TOrderQueue = QQueue<TOrder*>;

// What every order has. Orders only build their own text; replies are judged by the reply parser.
class TOrder {
public:
    virtual ~TOrder() = default;
    TOrder(const TOrder&) = delete;
    TOrder& operator=(const TOrder&) = delete;

    // The exact text that goes to the module.
    QString sToSendText() const { return FsToSendText; }
    void setsToSendText(const QString& v) { FsToSendText = v; }
    // How many times the order was sent again after its first transmission.
    qint32 iSendedNum() const { return FiSendedNum; }
    void IncSendNum() { ++FiSendedNum; }
    void ResetSendNum() { FiSendedNum = 0; }
    // The part of a received text that answers this order.
    QString sNewRcv() const { return FsNewRcv; }
    void setsNewRcv(const QString& v) { FsNewRcv = v; }
    TOrderClass OrderClass() const { return FOrderClass; }
    TOrderStatus OrderStatus() const { return FOrderStatus; }
    void setOrderStatus(TOrderStatus v) { FOrderStatus = v; }

    // This order as its kind, or nullptr when it is another kind.
    TQueryOrder* AsQueryOrder();
    TSaveOrder* AsSaveOrder();

protected:
    explicit TOrder(TOrderClass AOrderClass) : FOrderClass(AOrderClass) {}

    QString FsToSendText;

private:
    qint32 FiSendedNum = 0;
    QString FsNewRcv;
    TOrderClass FOrderClass;
    TOrderStatus FOrderStatus = osUnExecuted;
};

// Reads one command: "AT+<word>\r\n". Owns the command's parameters.
class TQueryOrder : public TOrder {
public:
    TQueryOrder() : TOrder(ocQueryOrder) {}

    static QString EncodeToSend(const QString& AsCmdWord);
    // Name of the command's row in the parameter grid, "cxGrid_Cmd_<word>".
    static QString GetCmdRowName(const QString& AsCmdWord);

    QString sCmdWord() const { return FsCmdWord; }
    // Stores the word and makes the order's text for it.
    void setsCmdWord(const QString& v);
    TOdrParams& Params() { return FParams; }
    const TOdrParams& Params() const { return FParams; }
    // The command's category (cmd_own_category).
    QString sCatg() const { return FsCatg; }
    void setsCatg(const QString& v) { FsCatg = v; }
    // The command's grid row is open, so the command is read.
    bool bExpand() const { return FbExpand; }
    void setbExpand(bool v) { FbExpand = v; }

private:
    QString FsCmdWord;
    TOdrParams FParams;
    QString FsCatg;
    bool FbExpand = false;
};

// Writes one command: "AT+<word>=<parameter text>\r\n".
class TSaveOrder : public TOrder {
public:
    TSaveOrder() : TOrder(ocSaveOrder) {}

    // `AsParams` is used unchanged; the caller joins the values.
    static QString EncodeToSend(const QString& AsCmdWord, const QString& AsParams);

    QString sCmdWord() const { return FsCmdWord; }
    // Made empty and stays empty; SetCmdParams writes the parameter text into its changed values.
    TOdrParams& Params() { return FParams; }
    const TOdrParams& Params() const { return FParams; }
    // Stores the word, writes `AsParams` into the changed values of the parameter list and makes the text.
    void SetCmdParams(const QString& AsCmdWord, const QString& AsParams);

private:
    QString FsCmdWord;
    TOdrParams FParams;
};

// "AT+<word>\r\n"; nothing in the program makes one.
class TManagerOrder : public TOrder {
public:
    TManagerOrder() : TOrder(ocManagerOrder) {}

    static QString EncodeToSend(const QString& AsCmdWord);

    QString sCmdWord() const { return FsCmdWord; }
    void setsCmdWord(const QString& v);

private:
    QString FsCmdWord;
};

// The discovery keyword, sent unchanged with no line end.
class TSearchOrder : public TOrder {
public:
    TSearchOrder() : TOrder(ocSearchOrder) {}

    static QString EncodeToSend(const QString& AsSearchWord);

    QString sSearchWord() const { return FsSearchWord; }
    void setsSearchWord(const QString& v);

private:
    QString FsSearchWord;
};

// One device's orders, of mixed kinds, in the order they were added; owns them.
class TOrders {
public:
    TOrders() = default;
    ~TOrders();
    TOrders(const TOrders&) = delete;
    TOrders& operator=(const TOrders&) = delete;

    // Appends a new order of the given kind and returns it.
    TOrder* AddEx(TOrderClass AOrderClass);
    TQueryOrder* AddQuery(const QString& AsCmdWord);
    TSaveOrder* AddSave(const QString& AsCmdWord, const QString& AsParams);
    // The first query order whose command word equals `AsCmdWord` exactly (case-sensitive), or nullptr.
    TQueryOrder* FindQueryCmd(const QString& AsCmdWord) const;
    // The order at a zero-based position, or nullptr outside the list.
    TOrder* GetItem(int AiIndex) const;
    int Count() const { return int(FItems.size()); }
    int IndexOf(const TOrder* AOrder) const;
    // Frees all orders. A queue attached with AttachQueue is emptied first, so it never refers to a
    // freed order.
    void Clear();

    // The last received line the echo-mode matching handled for this device; kept between texts.
    QString sPriorRcv() const { return FsPriorRcv; }
    void setsPriorRcv(const QString& v) { FsPriorRcv = v; }

    // The send queue that refers to these orders (the owning device's); nullptr for none.
    void AttachQueue(TOrderQueue* AQueue) { FpQueue = AQueue; }

private:
    std::vector<std::unique_ptr<TOrder>> FItems;
    QString FsPriorRcv;
    TOrderQueue* FpQueue = nullptr;
};

#pragma once

#include "data/DataError.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace osmira {
class Shop;
}

namespace osmira::office {

// A page's writes off the window's thread: a thread of the page's own with a connection of its own to the shop,
// opened at the first job, so that a save or an import never freezes the window. Jobs run one after another.
class ShopWorker : public QObject {
    Q_OBJECT

public:
    // What a job ends with: nothing, or the shop's refusal (opening the shop included).
    using Done = std::function<void(const std::optional<DataError>& error)>;

    explicit ShopWorker(QString location, QObject* parent = nullptr);
    // Waits for the job that runs; jobs not begun yet are dropped.
    ~ShopWorker() override;

    // Runs work on the thread over the worker's connection, then done on the window's thread. A DataError thrown
    // by the work comes to done; done is not called once context is gone.
    void run(std::function<void(Shop&)> work, QObject* context, Done done);

    bool busy() const { return m_running > 0; }

private:
    class Connection;

    QString m_location;
    QThread m_thread;
    Connection* m_connection = nullptr; // lives on m_thread
    int m_running = 0;
};

} // namespace osmira::office

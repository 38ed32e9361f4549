#pragma once

#include "service/DiskQueue.h"
#include "service/ServiceConfig.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct mosquitto;

// The service's link to the broker, on libmosquitto: readings go through
// the disk queue and out in its order at QoS 1, up to 100 of them
// unacknowledged at a time on the one connection, so that they arrive in
// order; each leaves the queue once it and all before it are acknowledged.
// A reading is handed to libmosquitto by the line that queued it when no
// other thread is handing records over; a backlog (the broker back, the
// window full) and the queue's sync once a second are the sender's.
// Retained state (availability, discovery) is published on every connect.
// The broker's "online"/"offline" for the service itself is its last will.
// Nothing is subscribed to: nothing from the broker can reach a unit.
// Reconnects with a back-off from 1 s to 60 s, whatever went wrong (the
// broker away, the login refused, TLS), until stopped.
class MqttPublisher {
public:
    using Log = std::function<void(const QString&)>;
    // After every change of the queue or the connection: its length,
    // the readings dropped and whether the broker is there.
    using QueueState = std::function<void(std::size_t, std::uint64_t, bool)>;

    MqttPublisher(const ServiceConfig& config, DiskQueue& queue, Log log, QueueState state);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts connecting; a failure here (no client can be made) is one line.
    std::optional<QString> Start();
    // Says "offline" on the status topic, disconnects and syncs the queue.
    void Stop();

    // A reading for the queue.
    void Add(const QString& topic, const QByteArray& message);
    // Retained state; an empty message removes what the broker keeps.
    void Retain(const QString& topic, const QByteArray& message);

    QString StatusTopic() const;

private:
    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnLibraryLog(mosquitto* client, void* self, int level, const char* text);
    void Send();
    // Whether the sender has a record to hand to libmosquitto now.
    bool CanSend();
    // Hands what waits to libmosquitto in one go, up to the window, the lock
    // released meanwhile; false when libmosquitto refused a record.
    bool HandOver(std::unique_lock<std::mutex>& lock);
    // Takes the acknowledged records at the front out of the queue.
    void Settle();
    // The link went or came: what was in flight goes again from the front.
    void ResetFlights();
    // Connects, reconnects with the back-off, and runs libmosquitto's loop.
    void Network();
    // Waits before the next connect; false when a stop came meanwhile.
    bool WaitToRetry(std::chrono::seconds wait);
    void Report();
    // The same with the queue's lock held.
    void ReportQueued();
    void PublishRetained(const QString& topic, const QByteArray& message);

    // A record handed to libmosquitto and not yet taken out of the queue.
    struct Flight {
        std::uint64_t id = 0;
        int mid = 0;
        bool acked = false;
    };

    const ServiceConfig& m_config;
    DiskQueue& m_queue;
    Log m_log;
    QueueState m_state;
    mosquitto* m_client = nullptr;
    std::thread m_sender;
    std::thread m_network;
    std::mutex m_mutex;
    // Guards m_queue and m_droppedLogged; taken after m_mutex where both
    // are, alone where a line queues a reading.
    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::map<QString, QByteArray> m_retained;
    std::atomic<bool> m_connected = false;
    bool m_stop = false;    // the sender's
    bool m_closing = false; // the network thread's: after the last packets
    std::deque<Flight> m_flights; // in the order sent
    std::uint64_t m_lastSent = 0; // the last record of m_flights; 0: send from the front
    std::uint64_t m_link = 0;     // counts connects and disconnects
    bool m_publishing = false;    // the sender is in libmosquitto, the lock released
    std::atomic<bool> m_senderIdle = false; // the sender waits for a reading
    std::set<int> m_earlyAcks;    // acknowledged while m_publishing, before their flight was noted
    int m_lastRefusal = -1;
    QString m_lastLibraryError;
    bool m_everConnected = false;
    std::uint64_t m_droppedLogged = 0;
};

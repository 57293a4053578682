/*
 * Makes a libmosquitto client with the settings each broker connection shares: MQTT 3.1.1, no
 * Nagle delay, and use from the caller's threads.
 */
#include "network/realtime/BrokerClient.h"

namespace qv::network::realtime {

mosquitto* NewBrokerClient(const std::string& clientId, void* context)
{
    // `true` asks for a clean session, so the broker keeps no subscriptions from one connection to
    // the next.
    mosquitto* client = mosquitto_new(clientId.c_str(), true, context);
    if (client == nullptr)
        return nullptr;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_threaded_set(client, true);
    return client;
}

} // namespace qv::network::realtime

/*
 * Builds a prepared network around a single modifier by running naming, creation, filling and
 * preparation as a chain, in which the first failure skips the later steps and discards the
 * network.
 */
#include "animation/PModifierNetworkCreation.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"

namespace Ruviv::Extra {

PModifierNetwork* createModifierNetwork(PDatabase* database, const PModifier* modifier, PResult* result)
{
    // This code stands when database or modifier is null: no step runs, and the caller gets a null
    // network with it.
    PResult made = PE_RESULT_NULL_POINTER_ARGUMENT;
    PModifierNetwork* network = nullptr;
    if (database != nullptr && modifier != nullptr) {
        PUniqueName name(database, "%s_Network", modifier->getName());
        made = name.c_str() != nullptr ? database->createObject<PModifierNetwork>(name.c_str(), network)
                                       : PE_RESULT_OUT_OF_MEMORY;
    }
    if (made == PE_RESULT_NO_ERROR) {
        made = network->setModifierCount(1);
    }
    if (made == PE_RESULT_NO_ERROR) {
        made = network->setModifier(0, modifier);
    }
    if (made == PE_RESULT_NO_ERROR) {
        made = network->prepare();
    }
    // A failed creation leaves network null, so only a network that exists is deleted.
    if (made != PE_RESULT_NO_ERROR && network != nullptr) {
        // The destructor takes the network out of its database.
        delete network;
        network = nullptr;
    }
    if (result != nullptr) {
        *result = made;
    }
    return network;
}

} // namespace Ruviv::Extra

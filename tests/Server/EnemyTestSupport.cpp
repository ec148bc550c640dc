/*
 * Builds enemy records for tests, passing on the caller's settings and fixing the remaining
 * constructor arguments at 0.0f and empty script parameters.
 */
#include "EnemyTestSupport.h"

std::unique_ptr<EnemyData> enemyRecord(int32_t objectType, const Vector2& position, const std::string& script,
                                       int32_t sizeClass, float size, bool finalBoss, bool collides)
{
    return std::make_unique<EnemyData>(objectType, position, 0.0f, script, EnemyData::ScriptParameters(),
                                       sizeClass, size, finalBoss, collides);
}

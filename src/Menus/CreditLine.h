#pragma once

#include "Foundation/Vector2.h"

class TextSprite;

// One role-and-name line of the credits: the role ends where the name begins. The menu owns both texts
// and puts them back at their positions whenever it is shown.
struct CreditLine
{
    TextSprite* role = nullptr;
    TextSprite* name = nullptr;
    Vector2 rolePosition;
    Vector2 namePosition;
};

// Registers every node class of the scene file with the block factory.
#pragma once

void registerNodeKinds();

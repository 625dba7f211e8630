/*
 * Turns the rider's position and direction into a camera position and target. The rider's height
 * is z and the camera's is y, so the last two axes swap.
 */
#include "ride/view_modes.h"

#include "ride/mdlKes.h"

void PlaceCamera(const D3DVECTOR& P, const D3DVECTOR& D, D3DVECTOR& CamPos, D3DVECTOR& CamDest)
{
    PlaceCamera(mdlKes::SettingsRecord.ViewMode, P, D, CamPos, CamDest);
}

void PlaceCamera(std::int32_t viewMode, const D3DVECTOR& P, const D3DVECTOR& D, D3DVECTOR& CamPos, D3DVECTOR& CamDest)
{
    switch (viewMode) {
    case 0:
        // One unit behind across the ground but 30 vertically: the rider's own eye line.
        CamPos = {P.x - D.x, P.z - 30.0f * D.z, P.y - D.y};
        CamDest = {P.x + 30.0f * D.x, P.z + 30.0f * D.z, P.y + 30.0f * D.y};
        return;
    case 1:
        CamPos = {P.x - 20.0f * D.x, 10.0f, P.y - 20.0f * D.y};
        CamDest = {P.x + 30.0f * D.x, 0.0f, P.y + 30.0f * D.y};
        return;
    case 2:
        CamPos = {P.x - 30.0f * D.x, 15.0f, P.y - 30.0f * D.y};
        CamDest = {P.x + 30.0f * D.x, 0.0f, P.y + 30.0f * D.y};
        return;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // With D (1, 0, 0) the target is only 5 units ahead of a camera 75 up: almost straight
        // down.
        CamPos = {P.x + 15.0f * D.x, 75.0f, P.y + 15.0f * D.y};
        CamDest = {P.x + 20.0f * D.x, 0.0f, P.y + 20.0f * D.y};
        return;
    // Other modes leave both outputs as the caller had them.
    default:
        return;
    }
}

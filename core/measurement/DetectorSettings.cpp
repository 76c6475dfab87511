/*
 * Writes the remembered settings into a measurement task before it starts.
 */
#include "DetectorSettings.h"

#include "PdControlThread.h"

void DetectorSettings::restoreWith(PdControlThread &task) const
{
    task.setBaseline(baseline);
    task.setToggleTempComp(temp_comp);
    task.setChangePrecision(precision);
}

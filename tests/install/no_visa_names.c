/* Includes a VISA library's header (a stand-in) together with the relay headers. It
 * compiles only where RELAY_NO_VISA_NAMES leaves the VISA-named parts to that header. */
#include "visa_stand_in.h"

#include "relay_varargs.h"
#include "socketrelay.h"

int main(void)
{
    ViSession rm = VI_NULL;
    ViStatus status = scOpenDefaultRM(&rm);
    /* The relay-named parts are still there. */
    ViAttr channel = RELAY_ATTR_REG_CHANNEL;
    DEVICETYPE type = DEVICETYPE_NEL;
    return (status == VI_SUCCESS && rm == SOCKETRELAY_RM_HANDLE && channel != VI_ATTR_TMO_VALUE &&
            type == DEVICETYPE_NEL)
               ? 0
               : 1;
}

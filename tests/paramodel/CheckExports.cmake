# Lists the dynamic symbols of LIBRARY with NM and checks what the parameter model exports.
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
foreach(fn GetNumInstrumentTypes ComputeParaIdIndex ComputeBits ComputeOffset
           GetTransferStructSize ComputeUsedTransferStructSize GetDeviceId GetDeviceName
           GetDeviceManufacturerId ParseCommmand)
  if(NOT symbols MATCHES "CPcieDeviceInfo::${fn}\\(")
    message(FATAL_ERROR "CPcieDeviceInfo::${fn} is not exported:\n${symbols}")
  endif()
endforeach()
if(symbols MATCHES "paramodel::")
  message(FATAL_ERROR "internal helpers are exported:\n${symbols}")
endif()
